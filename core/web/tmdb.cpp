/*
 * Builds the TMDB client and its three queries. Each query forms a path and its pairs, then hands
 * them with a record reader to `tmdb_get_json`, which fetches the body through `tmdb_get_body` and
 * turns it into a record or an error.
 */
#include "core/web/tmdb.h"

#include <vector>

namespace reelwright::web {

TmdbClient tmdb_client_new(std::string token, TmdbOptions options) {
  return TmdbClient{std::move(token), std::move(options.base_url),
                    HttpClient(std::move(options.http))};
}

std::expected<std::string, CatalogueFailure> tmdb_get_body(const TmdbClient& client,
                                                           std::string_view path,
                                                           std::span<const QueryPair> pairs) {
  // Base URL and path are simply joined, so `path` must begin with a slash.
  return catalogue_get_body(client.client, client.base_url + std::string(path),
                            std::vector<QueryPair>(pairs.begin(), pairs.end()),
                            {{"authorization", "Bearer " + client.token.text()}},
                            client.token.text());
}

std::expected<tmdb::SearchTvResponse, TmdbError> tmdb_search_tv(const TmdbClient& client,
                                                                std::string_view series_query) {
  const QueryPair pairs[] = {{"query", std::string(series_query)}};
  // Naming the record type here is what lets the template deduce its return type.
  return tmdb_get_json(client, "/search/tv", pairs,
                       BodyReader<tmdb::SearchTvResponse>(tmdb::read_search_tv_response));
}

std::expected<tmdb::SeasonResponse, TmdbError> tmdb_tv_season(const TmdbClient& client,
                                                              std::uint64_t show_id,
                                                              std::int32_t season) {
  // Both numbers go in as decimal digits, unchecked: show 42 and season 0 give "/tv/42/season/0".
  const std::string path = "/tv/" + std::to_string(show_id) + "/season/" + std::to_string(season);
  return tmdb_get_json(client, path, {},
                       BodyReader<tmdb::SeasonResponse>(tmdb::read_season_response));
}

std::expected<tmdb::SearchMovieResponse, TmdbError> tmdb_search_movie(
    const TmdbClient& client, std::string_view title_query, std::optional<std::int32_t> year) {
  std::vector<QueryPair> pairs = {{"query", std::string(title_query)}};
  // Without a year the parameter is left out altogether, while a year of 0 would be sent as "0".
  if (year) pairs.push_back({"primary_release_year", std::to_string(*year)});
  return tmdb_get_json(client, "/search/movie", pairs,
                       BodyReader<tmdb::SearchMovieResponse>(tmdb::read_search_movie_response));
}

}  // namespace reelwright::web
