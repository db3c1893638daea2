// The TVmaze client and its two requests; TVmaze needs no credential.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/catalogue_endpoints.h"
#include "core/web/catalogue_error.h"
#include "core/web/catalogue_get.h"
#include "core/web/http_client.h"
#include "core/web/tvmaze_records.h"

namespace reelwright::web {

struct TvmazeOptions {
  // An http(s) URL with no path and no trailing slash.
  std::string base_url = std::string(kTvmazeBaseUrl);
  HttpOptions http = {};
};

// Immutable once built; copies share one HTTPS client and its connections.
struct TvmazeClient {
  std::string base_url;
  HttpClient client;
};

[[nodiscard]] TvmazeClient tvmaze_client_new(TvmazeOptions options = {});

// One GET of base_url + path with `pairs`; an answer past `answer_limit`
// bytes is TooLarge. Blocks.
[[nodiscard]] std::expected<std::string, CatalogueFailure> tvmaze_get_body(
    const TvmazeClient& client, std::string_view path, std::span<const QueryPair> pairs,
    std::size_t answer_limit = kAnswerLimit);

template <typename Record>
[[nodiscard]] std::expected<Record, TvmazeError> tvmaze_get_json(
    const TvmazeClient& client, std::string_view path, std::span<const QueryPair> pairs,
    BodyReader<Record> read, std::size_t answer_limit = kAnswerLimit) {
  return catalogue_read<Catalogue::Tvmaze>(tvmaze_get_body(client, path, pairs, answer_limit),
                                           read);
}

// The requests. Each blocks until its one answer has been read.
[[nodiscard]] std::expected<std::vector<tvmaze::SearchHit>, TvmazeError> tvmaze_search_shows(
    const TvmazeClient& client, std::string_view series_query);
[[nodiscard]] std::expected<std::vector<tvmaze::EpisodeResult>, TvmazeError> tvmaze_show_episodes(
    const TvmazeClient& client, std::uint64_t show_id);
// The same request, its body handed to `read` to spend
// (tvmaze::spend_each_episode_result) rather than read into a list: a
// long-running show's is tens of MiB. A failure of `read` is the decoding
// error.
[[nodiscard]] std::expected<void, TvmazeError> tvmaze_read_show_episodes(
    const TvmazeClient& client, std::uint64_t show_id,
    const std::function<Status(std::string& body)>& read);

}  // namespace reelwright::web
