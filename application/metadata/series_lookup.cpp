#include "application/metadata/series_lookup.h"

#include <fmt/format.h>

#include <utility>

#include "application/metadata/ranking.h"
#include "core/json/json_text.h"

namespace reelwright::metadata {
namespace {

using web::EpisodeRecord;

// What the season request needs of the winner, taken before the candidate
// list is dropped.
template <typename Id>
struct Winner {
  Id id;
  std::string name;
};

SeasonListing listing(std::string name, std::vector<EpisodeRecord> records) {
  return SeasonListing{std::move(name), to_episode_infos(std::move(records))};
}

std::string no_match(web::Catalogue catalogue, std::string_view query) {
  return no_match_text(web::catalogue_display_name(catalogue), query);
}

Result<SeasonListing> lookup(const web::TmdbClient& client, std::string_view query,
                             std::int32_t season) {
  auto search = web::tmdb_search_tv(client, query);
  if (!search) return fail(search.error().display());
  auto& results = search->results;
  const auto best = best_candidate_by(
      query, results, [](const web::tmdb::TvResult& r) -> const std::string& { return r.name; });
  if (!best) return fail(no_match(web::Catalogue::Tmdb, query));
  Winner<std::uint64_t> winner{results[*best].id, std::move(results[*best].name)};
  results.clear();

  auto answer = web::tmdb_tv_season(client, winner.id, season);
  if (!answer) return fail(answer.error().display());
  return listing(std::move(winner.name), web::tmdb_episode_records(std::move(*answer)));
}

Result<SeasonListing> lookup(const web::TvmazeClient& client, std::string_view query,
                             std::int32_t season) {
  auto search = web::tvmaze_search_shows(client, query);
  if (!search) return fail(search.error().display());
  auto& hits = *search;
  const auto best = best_candidate_by(
      query, hits,
      [](const web::tvmaze::SearchHit& h) -> const std::string& { return h.show.name; });
  if (!best) return fail(no_match(web::Catalogue::Tvmaze, query));
  Winner<std::uint64_t> winner{hits[*best].show.id, std::move(hits[*best].show.name)};
  hits.clear();

  // One request holds every season of the show; the wanted one is picked
  // here. Each list is gone before the next is made from it: a long show's
  // are hundreds of thousands of episodes.
  auto records = [&] {
    auto answer = web::tvmaze_show_episodes(client, winner.id);
    if (!answer) return Result<std::vector<EpisodeRecord>>(fail(answer.error().display()));
    return Result<std::vector<EpisodeRecord>>(
        web::tvmaze_episode_records(std::move(*answer), season));
  }();
  if (!records) return fail(records.error());
  return listing(std::move(winner.name), std::move(*records));
}

Result<SeasonListing> lookup(const web::OmdbClient& client, std::string_view query,
                             std::int32_t season) {
  auto search = web::omdb_search_series(client, query);
  if (!search) return fail(search.error().display());
  // OMDb's own "not found" answer has no "Search" and so no candidates.
  auto candidates = web::omdb_hits_to_candidates(std::move(search->search));
  const auto best = best_candidate_by(
      query, candidates, [](const web::OmdbCandidate& c) -> const std::string& { return c.title; });
  if (!best) return fail(no_match(web::Catalogue::Omdb, query));
  Winner<std::string> winner{std::move(candidates[*best].imdb_id),
                             std::move(candidates[*best].title)};
  candidates.clear();

  auto answer = web::omdb_season(client, winner.id, season);
  if (!answer) return fail(answer.error().display());
  return listing(std::move(winner.name), web::omdb_episode_records(std::move(*answer)));
}

}  // namespace

std::vector<EpisodeInfo> to_episode_infos(std::vector<EpisodeRecord> records) {
  std::vector<EpisodeInfo> infos;
  infos.reserve(records.size());
  for (EpisodeRecord& r : records)
    infos.push_back({r.number, std::move(r.title), std::move(r.air_date)});
  return infos;
}

std::string no_match_text(std::string_view service, std::string_view query) {
  std::string text = "no ";
  text += service;
  text += " match for \"";
  text += query;
  text += '"';
  return text;
}

Result<SeasonListing> fetch_series_episodes(const web::TvLookupClient& client,
                                            std::string_view query, std::int32_t season) {
  return std::visit([&](const auto& c) { return lookup(c, query, season); }, client);
}

void append_json(std::string& out, const EpisodeInfo& episode) {
  out += R"({"episodeNumber":)";
  out += fmt::format_int(episode.episode_number).c_str();
  out += R"(,"title":)";
  json::append_string_text(out, episode.title);
  out += R"(,"airDate":)";
  if (episode.air_date)
    json::append_string_text(out, *episode.air_date);
  else
    out += "null";
  out += '}';
}

}  // namespace reelwright::metadata
