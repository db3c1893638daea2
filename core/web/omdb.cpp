/*
 * Builds each OMDb request as a list of query pairs and passes it, with the reader for the
 * expected answer, to omdb_get_json, which fetches through omdb_get_body and decodes the result.
 * The requests differ only in their pairs and reader. The key is added in one place,
 * omdb_get_body, so the request functions never handle it.
 */
#include "core/web/omdb.h"

#include <vector>

namespace reelwright::web {

OmdbClient omdb_client_new(std::string api_key, OmdbOptions options) {
  return OmdbClient{std::move(api_key), std::move(options.base_url),
                    HttpClient(std::move(options.http))};
}

std::expected<std::string, CatalogueFailure> omdb_get_body(const OmdbClient& client,
                                                           std::span<const QueryPair> pairs) {
  // The span is a read-only view of the caller's pairs, so they are copied to make room for the
  // key behind them.
  std::vector<QueryPair> all(pairs.begin(), pairs.end());
  all.push_back({"apikey", client.api_key.text()});
  // The bare endpoint: the URL parser gives it the root path "/".
  return catalogue_get_body(client.client, client.base_url, std::move(all), {},
                            client.api_key.text());
}

std::expected<omdb::SearchResponse, OmdbError> omdb_search_series(const OmdbClient& client,
                                                                  std::string_view series_query) {
  const QueryPair pairs[] = {{"s", std::string(series_query)}, {"type", "series"}};
  // The BodyReader type names the record, and omdb_get_json takes its Record from it.
  return omdb_get_json(client, pairs, BodyReader<omdb::SearchResponse>(omdb::read_search_response));
}

std::expected<omdb::SeasonResponse, OmdbError> omdb_season(const OmdbClient& client,
                                                           std::string_view imdb_id,
                                                           std::int32_t season) {
  // The season goes out as plain decimal text with no range check, so -1 is sent as "-1".
  const QueryPair pairs[] = {{"i", std::string(imdb_id)}, {"Season", std::to_string(season)}};
  return omdb_get_json(client, pairs, BodyReader<omdb::SeasonResponse>(omdb::read_season_response));
}

std::expected<omdb::SearchResponse, OmdbError> omdb_search_movies(
    const OmdbClient& client, std::string_view title_query, std::optional<std::int32_t> year) {
  // A vector rather than an array, since the year pair is optional: 1999 adds y=1999 after the
  // type, and no year leaves "y" out.
  std::vector<QueryPair> pairs = {{"s", std::string(title_query)}, {"type", "movie"}};
  if (year) pairs.push_back({"y", std::to_string(*year)});
  return omdb_get_json(client, pairs, BodyReader<omdb::SearchResponse>(omdb::read_search_response));
}

std::expected<omdb::DetailResponse, OmdbError> omdb_movie_detail(const OmdbClient& client,
                                                                 std::string_view imdb_id) {
  const QueryPair pairs[] = {{"i", std::string(imdb_id)}};
  return omdb_get_json(client, pairs, BodyReader<omdb::DetailResponse>(omdb::read_detail_response));
}

}  // namespace reelwright::web
