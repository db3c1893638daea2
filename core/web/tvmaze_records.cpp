#include "core/web/tvmaze_records.h"

#include "core/web/record_fields.h"

namespace reelwright::web::tvmaze {
namespace {

using namespace records;

Result<TvResult> read_tv_result(json::Reader& r) {
  TvResult t;
  if (auto ok = object(r, {required("id", into(t.id)), required("name", into(t.name))}); !ok)
    return std::unexpected(ok.error());
  return t;
}

Result<SearchHit> read_search_hit(json::Reader& r) {
  SearchHit hit;
  const ValueReader show = [&hit](json::Reader& r) -> Status {
    auto t = read_tv_result(r);
    if (!t) return std::unexpected(t.error());
    hit.show = std::move(*t);
    return {};
  };
  if (auto ok = object(r, {required("show", show)}); !ok) return std::unexpected(ok.error());
  return hit;
}

Result<EpisodeResult> read_episode_result(json::Reader& r) {
  EpisodeResult e;
  if (auto ok = object(r, {required("season", into(e.season)), optional("number", into(e.number)),
                           required("name", into(e.name)), optional("airdate", into(e.airdate))});
      !ok)
    return std::unexpected(ok.error());
  return e;
}

}  // namespace

Result<std::vector<SearchHit>> read_search_hits(std::string_view body) {
  return read_list_body(body, read_search_hit);
}

Result<std::vector<EpisodeResult>> read_episode_results(std::string_view body) {
  return read_list_body(body, read_episode_result);
}

}  // namespace reelwright::web::tvmaze
