#include "core/web/tvmaze_records.h"

#include "core/web/record_fields.h"

namespace reelwright::web::tvmaze {
namespace {

using namespace records;

Result<TvResult> read_tv_result(const json::Value& v) {
  auto id = required_u64(v, "id");
  if (!id) return std::unexpected(id.error());
  auto name = required_text(v, "name");
  if (!name) return std::unexpected(name.error());
  return TvResult{*id, std::move(*name)};
}

Result<SearchHit> read_search_hit(const json::Value& v) {
  auto show = member(v, "show");
  if (!show) return std::unexpected(show.error());
  if (*show == nullptr) return fail("missing key \"show\"");
  auto result = read_tv_result(**show);
  if (!result) return std::unexpected(result.error());
  return SearchHit{std::move(*result)};
}

Result<EpisodeResult> read_episode_result(const json::Value& v) {
  auto season = required_i32(v, "season");
  if (!season) return std::unexpected(season.error());
  auto number = optional_i32(v, "number");
  if (!number) return std::unexpected(number.error());
  auto name = required_text(v, "name");
  if (!name) return std::unexpected(name.error());
  auto airdate = optional_text(v, "airdate");
  if (!airdate) return std::unexpected(airdate.error());
  return EpisodeResult{*season, *number, std::move(*name), std::move(*airdate)};
}

template <typename T>
Result<std::vector<T>> top_array(std::string_view body, ElementReader<T> read) {
  auto doc = parse_body(body);
  if (!doc) return std::unexpected(doc.error());
  return list(*doc, read);
}

}  // namespace

Result<std::vector<SearchHit>> read_search_hits(std::string_view body) {
  return top_array(body, read_search_hit);
}

Result<std::vector<EpisodeResult>> read_episode_results(std::string_view body) {
  return top_array(body, read_episode_result);
}

}  // namespace reelwright::web::tvmaze
