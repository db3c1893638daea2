#include "core/web/omdb_records.h"

#include "core/web/record_fields.h"

namespace reelwright::web::omdb {
namespace {

using namespace records;

Result<SearchHit> read_search_hit(const json::Value& v) {
  auto title = required_text(v, "Title");
  if (!title) return std::unexpected(title.error());
  auto id = required_text(v, "imdbID");
  if (!id) return std::unexpected(id.error());
  return SearchHit{std::move(*title), std::move(*id)};
}

Result<EpisodeHit> read_episode_hit(const json::Value& v) {
  auto title = required_text(v, "Title");
  if (!title) return std::unexpected(title.error());
  auto episode = required_text(v, "Episode");
  if (!episode) return std::unexpected(episode.error());
  auto released = defaulted_text(v, "Released");
  if (!released) return std::unexpected(released.error());
  return EpisodeHit{std::move(*title), std::move(*episode), std::move(*released)};
}

Result<json::Value> object_body(std::string_view body) {
  auto doc = parse_body(body);
  if (!doc) return std::unexpected(doc.error());
  if (auto ok = expect_object(*doc); !ok) return std::unexpected(ok.error());
  return doc;
}

}  // namespace

Result<SearchResponse> read_search_response(std::string_view body) {
  auto doc = object_body(body);
  if (!doc) return std::unexpected(doc.error());
  auto hits = defaulted_list(*doc, "Search", read_search_hit);
  if (!hits) return std::unexpected(hits.error());
  return SearchResponse{std::move(*hits)};
}

Result<SeasonResponse> read_season_response(std::string_view body) {
  auto doc = object_body(body);
  if (!doc) return std::unexpected(doc.error());
  auto episodes = defaulted_list(*doc, "Episodes", read_episode_hit);
  if (!episodes) return std::unexpected(episodes.error());
  return SeasonResponse{std::move(*episodes)};
}

Result<DetailResponse> read_detail_response(std::string_view body) {
  auto doc = object_body(body);
  if (!doc) return std::unexpected(doc.error());
  auto released = defaulted_text(*doc, "Released");
  if (!released) return std::unexpected(released.error());
  return DetailResponse{std::move(*released)};
}

}  // namespace reelwright::web::omdb
