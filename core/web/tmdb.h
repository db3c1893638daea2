// The TMDB (API version 3) client and its three requests. The token travels
// only in the authorization header and never reaches an error text.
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
#include "core/web/tmdb_records.h"

namespace reelwright::web {

struct TmdbOptions {
  // An http(s) URL whose path is "/3", without a trailing slash.
  std::string base_url = std::string(kTmdbBaseUrl);
  HttpOptions http = {};
};

// Immutable once built; copies share one HTTPS client and its connections.
struct TmdbClient {
  platform::SecretText token;  // wiped when the client goes
  std::string base_url;
  HttpClient client;
};

// Takes the token as it is (blank included); cannot fail.
[[nodiscard]] TmdbClient tmdb_client_new(std::string token, TmdbOptions options = {});

// One GET of base_url + path with `pairs`, read with `read`. Blocks.
[[nodiscard]] std::expected<std::string, CatalogueFailure> tmdb_get_body(
    const TmdbClient& client, std::string_view path, std::span<const QueryPair> pairs);

template <typename Record>
[[nodiscard]] std::expected<Record, TmdbError> tmdb_get_json(const TmdbClient& client,
                                                             std::string_view path,
                                                             std::span<const QueryPair> pairs,
                                                             BodyReader<Record> read) {
  return catalogue_read<Catalogue::Tmdb>(tmdb_get_body(client, path, pairs), read);
}

// The requests. Each blocks until its one answer has been read.
[[nodiscard]] std::expected<tmdb::SearchTvResponse, TmdbError> tmdb_search_tv(
    const TmdbClient& client, std::string_view series_query);
[[nodiscard]] std::expected<tmdb::SeasonResponse, TmdbError> tmdb_tv_season(
    const TmdbClient& client, std::uint64_t show_id, std::int32_t season);
[[nodiscard]] std::expected<tmdb::SearchMovieResponse, TmdbError> tmdb_search_movie(
    const TmdbClient& client, std::string_view title_query, std::optional<std::int32_t> year);

}  // namespace reelwright::web
