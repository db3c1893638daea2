/*
 * Sends the TVmaze lookups as blocking GETs and turns each answer into records or a TvmazeError.
 * The two list requests go through tvmaze_get_json, which passes the body from tvmaze_get_body to
 * a reader of tvmaze_records; the third gives the body to its caller's function instead.
 */
#include "core/web/tvmaze.h"

namespace reelwright::web {

TvmazeClient tvmaze_client_new(TvmazeOptions options) {
  return TvmazeClient{std::move(options.base_url), HttpClient(std::move(options.http))};
}

std::expected<std::string, CatalogueFailure> tvmaze_get_body(const TvmazeClient& client,
                                                             std::string_view path,
                                                             std::span<const QueryPair> pairs,
                                                             std::size_t answer_limit) {
  return catalogue_get_body(client.client, client.base_url + std::string(path),
                            std::vector<QueryPair>(pairs.begin(), pairs.end()), {}, {},
                            answer_limit);
}

std::expected<std::vector<tvmaze::SearchHit>, TvmazeError> tvmaze_search_shows(
    const TvmazeClient& client, std::string_view series_query) {
  // The array owns its copy of the query and outlives the blocking call, which sees it only
  // through a span.
  const QueryPair pairs[] = {{"q", std::string(series_query)}};
  return tvmaze_get_json(client, "/search/shows", pairs,
                         BodyReader<std::vector<tvmaze::SearchHit>>(tvmaze::read_search_hits));
}

namespace {

// Shared by both episode requests, so they ask for the same resource: show 82 gives
// /shows/82/episodes.
std::string episodes_path(std::uint64_t show_id) {
  return "/shows/" + std::to_string(show_id) + "/episodes";
}

}  // namespace

std::expected<std::vector<tvmaze::EpisodeResult>, TvmazeError> tvmaze_show_episodes(
    const TvmazeClient& client, std::uint64_t show_id) {
  return tvmaze_get_json(
      client, episodes_path(show_id), {},
      BodyReader<std::vector<tvmaze::EpisodeResult>>(tvmaze::read_episode_results),
      kEpisodeListLimit);
}

std::expected<void, TvmazeError> tvmaze_read_show_episodes(
    const TvmazeClient& client, std::uint64_t show_id,
    const std::function<Status(std::string& body)>& read) {
  // The body is passed on as a mutable string, so `read` can consume it in place.
  return catalogue_read_with<Catalogue::Tvmaze>(
      tvmaze_get_body(client, episodes_path(show_id), {}, kEpisodeListLimit), read);
}

}  // namespace reelwright::web
