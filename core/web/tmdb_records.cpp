/*
 * Describes each TMDB answer as a table of keys bound to the fields of a record, marked required
 * or optional. A public function passes the body and a top-level reader to `read_body`; the
 * top-level readers in turn name the element reader for their list.
 */
#include "core/web/tmdb_records.h"

#include "core/json/record_fields.h"

namespace reelwright::web::tmdb {
namespace {

using namespace json::records;

// The bindings refer to the local `t`, so it has to be declared before the table that fills it.
Result<TvResult> read_tv_result(json::Reader& r) {
  TvResult t;
  return record(r, t, {required("id", into(t.id)), required("name", into(t.name))});
}

// An episode without an air date is still read; one without number or name fails.
Result<EpisodeResult> read_episode_result(json::Reader& r) {
  EpisodeResult e;
  return record(r, e,
                {required("episode_number", into(e.episode_number)), required("name", into(e.name)),
                 optional("air_date", into(e.air_date))});
}

Result<MovieResult> read_movie_result(json::Reader& r) {
  MovieResult m;
  return record(r, m,
                {required("id", into(m.id)), required("title", into(m.title)),
                 optional("release_date", into(m.release_date))});
}

// `results` is optional, so an answer lacking it is not a failure.
Result<SearchTvResponse> read_search_tv(json::Reader& r) {
  SearchTvResponse out;
  return record(r, out, {optional("results", into(out.results, read_tv_result))});
}

Result<SeasonResponse> read_season(json::Reader& r) {
  SeasonResponse out;
  return record(r, out, {optional("episodes", into(out.episodes, read_episode_result))});
}

Result<SearchMovieResponse> read_search_movie(json::Reader& r) {
  SearchMovieResponse out;
  return record(r, out, {optional("results", into(out.results, read_movie_result))});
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
