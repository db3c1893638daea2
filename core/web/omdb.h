// The OMDb client and its four requests. The key travels as the last query
// pair, so error texts show URLs without their query.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/secrets_in_memory.h"
#include "core/web/catalogue_endpoints.h"
#include "core/web/catalogue_error.h"
#include "core/web/catalogue_get.h"
#include "core/web/http_client.h"
#include "core/web/omdb_records.h"

namespace reelwright::web {

struct OmdbOptions {
  // An http(s) URL with no path and no trailing slash; every request goes to its root.
  std::string base_url = std::string(kOmdbBaseUrl);
  HttpOptions http = {};
};

// Immutable once built; copies share one HTTPS client and its connections.
struct OmdbClient {
  platform::SecretText api_key;  // wiped when the client goes
  std::string base_url;
  HttpClient client;
};

// Takes the key as it is (blank included); cannot fail.
[[nodiscard]] OmdbClient omdb_client_new(std::string api_key, OmdbOptions options = {});

// One GET of the endpoint with `pairs` followed by "apikey". Blocks.
[[nodiscard]] std::expected<std::string, CatalogueFailure> omdb_get_body(
    const OmdbClient& client, std::span<const QueryPair> pairs);

template <typename Record>
[[nodiscard]] std::expected<Record, OmdbError> omdb_get_json(const OmdbClient& client,
                                                             std::span<const QueryPair> pairs,
                                                             BodyReader<Record> read) {
  return catalogue_read<Catalogue::Omdb>(omdb_get_body(client, pairs), read);
}

// The requests. Each blocks until its one answer has been read.
[[nodiscard]] std::expected<omdb::SearchResponse, OmdbError> omdb_search_series(
    const OmdbClient& client, std::string_view series_query);
[[nodiscard]] std::expected<omdb::SeasonResponse, OmdbError> omdb_season(const OmdbClient& client,
                                                                         std::string_view imdb_id,
                                                                         std::int32_t season);
[[nodiscard]] std::expected<omdb::SearchResponse, OmdbError> omdb_search_movies(
    const OmdbClient& client, std::string_view title_query, std::optional<std::int32_t> year);
[[nodiscard]] std::expected<omdb::DetailResponse, OmdbError> omdb_movie_detail(
    const OmdbClient& client, std::string_view imdb_id);

}  // namespace reelwright::web
