#include "core/web/tmdb_records.h"

#include "core/web/record_fields.h"

namespace reelwright::web::tmdb {
namespace {

using namespace records;

Result<TvResult> read_tv_result(const json::Value& v) {
  auto id = required_u64(v, "id");
  if (!id) return std::unexpected(id.error());
  auto name = required_text(v, "name");
  if (!name) return std::unexpected(name.error());
  return TvResult{*id, std::move(*name)};
}

Result<EpisodeResult> read_episode_result(const json::Value& v) {
  auto number = required_i64(v, "episode_number");
  if (!number) return std::unexpected(number.error());
  auto name = required_text(v, "name");
  if (!name) return std::unexpected(name.error());
  auto air_date = optional_text(v, "air_date");
  if (!air_date) return std::unexpected(air_date.error());
  return EpisodeResult{*number, std::move(*name), std::move(*air_date)};
}

Result<MovieResult> read_movie_result(const json::Value& v) {
  auto id = required_u64(v, "id");
  if (!id) return std::unexpected(id.error());
  auto title = required_text(v, "title");
  if (!title) return std::unexpected(title.error());
  auto release_date = optional_text(v, "release_date");
  if (!release_date) return std::unexpected(release_date.error());
  return MovieResult{*id, std::move(*title), std::move(*release_date)};
}

template <typename T>
Result<std::vector<T>> top_list(std::string_view body, std::string_view key,
                                ElementReader<T> read) {
  auto doc = parse_body(body);
  if (!doc) return std::unexpected(doc.error());
  if (auto ok = expect_object(*doc); !ok) return std::unexpected(ok.error());
  return defaulted_list(*doc, key, read);
}

}  // namespace

Result<SearchTvResponse> read_search_tv_response(std::string_view body) {
  auto results = top_list(body, "results", read_tv_result);
  if (!results) return std::unexpected(results.error());
  return SearchTvResponse{std::move(*results)};
}

Result<SeasonResponse> read_season_response(std::string_view body) {
  auto episodes = top_list(body, "episodes", read_episode_result);
  if (!episodes) return std::unexpected(episodes.error());
  return SeasonResponse{std::move(*episodes)};
}

Result<SearchMovieResponse> read_search_movie_response(std::string_view body) {
  auto results = top_list(body, "results", read_movie_result);
  if (!results) return std::unexpected(results.error());
  return SearchMovieResponse{std::move(*results)};
}

}  // namespace reelwright::web::tmdb
