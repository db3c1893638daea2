/*
 * Turns the JSON arrays into records by naming, for each object, the keys it must or may have and
 * the field each fills. One episode reader serves both the whole-list and the element-by-element
 * form, so both hold episodes to the same rules.
 */
#include "core/web/tvmaze_records.h"

#include "core/json/record_fields.h"

namespace reelwright::web::tvmaze {
namespace {

using namespace json::records;

Result<TvResult> read_tv_result(json::Reader& r) {
  TvResult t;
  return record(r, t, {required("id", into(t.id)), required("name", into(t.name))});
}

Result<SearchHit> read_search_hit(json::Reader& r) {
  SearchHit hit;
  return record(r, hit, {required("show", into_record(hit.show, read_tv_result))});
}

Result<EpisodeResult> read_episode_result(json::Reader& r) {
  EpisodeResult e;
  // An absent number or airdate stays nullopt; an absent season or name is a failure.
  return record(r, e,
                {required("season", into(e.season)), optional("number", into(e.number)),
                 required("name", into(e.name)), optional("airdate", into(e.airdate))});
}

}  // namespace

Result<std::vector<SearchHit>> read_search_hits(std::string_view body) {
  return read_list_body(body, read_search_hit);
}

Result<std::vector<EpisodeResult>> read_episode_results(std::string_view body) {
  // The least an episode takes: {"season":0,"name":""} and a comma. A
  // long-running show's list is tens of megabytes.
  constexpr std::size_t kLeastEpisode = 23;
  // 22 characters of object and the comma make 23, so a 2300-byte body cannot hold more than 100
  // episodes.
  return read_list_body(body, read_episode_result, kLeastEpisode);
}

Status spend_each_episode_result(std::string& body,
                                 const std::function<void(EpisodeResult)>& take) {
  return spend_each_list_element(body, read_episode_result,
                                 [&take](EpisodeResult&& e) { take(std::move(e)); });
}

}  // namespace reelwright::web::tvmaze
