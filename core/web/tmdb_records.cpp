#include "core/web/tmdb_records.h"

#include "core/web/record_fields.h"

namespace reelwright::web::tmdb {
namespace {

using namespace records;

Result<TvResult> read_tv_result(json::Reader& r) {
  TvResult t;
  if (auto ok = object(r, {required("id", into(t.id)), required("name", into(t.name))}); !ok)
    return std::unexpected(ok.error());
  return t;
}

Result<EpisodeResult> read_episode_result(json::Reader& r) {
  EpisodeResult e;
  if (auto ok = object(r, {required("episode_number", into(e.episode_number)),
                           required("name", into(e.name)), optional("air_date", into(e.air_date))});
      !ok)
    return std::unexpected(ok.error());
  return e;
}

Result<MovieResult> read_movie_result(json::Reader& r) {
  MovieResult m;
  if (auto ok = object(r, {required("id", into(m.id)), required("title", into(m.title)),
                           optional("release_date", into(m.release_date))});
      !ok)
    return std::unexpected(ok.error());
  return m;
}

Result<SearchTvResponse> read_search_tv(json::Reader& r) {
  SearchTvResponse out;
  if (auto ok = object(r, {optional("results", into(out.results, read_tv_result))}); !ok)
    return std::unexpected(ok.error());
  return out;
}

Result<SeasonResponse> read_season(json::Reader& r) {
  SeasonResponse out;
  if (auto ok = object(r, {optional("episodes", into(out.episodes, read_episode_result))}); !ok)
    return std::unexpected(ok.error());
  return out;
}

Result<SearchMovieResponse> read_search_movie(json::Reader& r) {
  SearchMovieResponse out;
  if (auto ok = object(r, {optional("results", into(out.results, read_movie_result))}); !ok)
    return std::unexpected(ok.error());
  return out;
}

}  // namespace

Result<SearchTvResponse> read_search_tv_response(std::string_view body) {
  return read_body(body, read_search_tv);
}

Result<SeasonResponse> read_season_response(std::string_view body) {
  return read_body(body, read_season);
}

Result<SearchMovieResponse> read_search_movie_response(std::string_view body) {
  return read_body(body, read_search_movie);
}

}  // namespace reelwright::web::tmdb
