/*
 * Decodes OMDb's JSON bodies into plain records. Each public reader hands the whole body to
 * read_body with a private reader, which lists the keys it wants and the field each one fills. The
 * list answers name a further reader for their elements.
 */
#include "core/web/omdb_records.h"

#include "core/json/record_fields.h"

namespace reelwright::web::omdb {
namespace {

using namespace json::records;

Result<SearchHit> read_search_hit(json::Reader& r) {
  SearchHit hit;
  // Both keys are required, so one hit lacking its title or id makes the whole search answer
  // unreadable.
  if (auto ok =
          object(r, {required("Title", into(hit.title)), required("imdbID", into(hit.imdb_id))});
      !ok)
    return std::unexpected(ok.error());
  return hit;
}

Result<EpisodeHit> read_episode_hit(json::Reader& r) {
  EpisodeHit hit;
  // Only "Released" may be missing. The episode stays text here because values such as "N/A"
  // occur, and omdb_episode_records sorts them out later.
  if (auto ok =
          object(r, {required("Title", into(hit.title)), required("Episode", into(hit.episode)),
                     optional("Released", into(hit.released))});
      !ok)
    return std::unexpected(ok.error());
  return hit;
}

Result<SearchResponse> read_search(json::Reader& r) {
  SearchResponse out;
  return record(r, out, {optional("Search", into(out.search, read_search_hit))});
}

Result<SeasonResponse> read_season(json::Reader& r) {
  SeasonResponse out;
  return record(r, out, {optional("Episodes", into(out.episodes, read_episode_hit))});
}

Result<DetailResponse> read_detail(json::Reader& r) {
  DetailResponse out;
  return record(r, out, {optional("Released", into(out.released))});
}

}  // namespace

Result<SearchResponse> read_search_response(std::string_view body) {
  return read_body(body, read_search);
}

Result<SeasonResponse> read_season_response(std::string_view body) {
  return read_body(body, read_season);
}

Result<DetailResponse> read_detail_response(std::string_view body) {
  return read_body(body, read_detail);
}

}  // namespace reelwright::web::omdb
