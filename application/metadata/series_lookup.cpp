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

// A season read whole: its records, already in memory, handed on in order.
Status hand_on(std::string name, std::vector<EpisodeRecord> records, SeasonSink& sink) {
  sink.series(std::move(name), 0);
  for (EpisodeRecord& r : records)
    sink.episode({r.number, std::move(r.title), std::move(r.air_date)});
  return {};
}

// Keeps what it is handed: the season as one listing.
class ListingSink final : public SeasonSink {
 public:
  void series(std::string name, std::size_t) override { listing.series_name = std::move(name); }
  void episode(EpisodeInfo episode) override { listing.episodes.push_back(std::move(episode)); }
  SeasonListing listing;
};

std::string no_match(web::Catalogue catalogue, std::string_view query) {
  return no_match_text(web::catalogue_display_name(catalogue), query);
}

Status lookup(const web::TmdbClient& client, std::string_view query, std::int32_t season,
              SeasonSink& sink) {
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
  return hand_on(std::move(winner.name), web::tmdb_episode_records(std::move(*answer)), sink);
}

Status lookup(const web::TvmazeClient& client, std::string_view query, std::int32_t season,
              SeasonSink& sink) {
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
  // here, an episode at a time as the answer is read, and the answer's
  // memory goes back as it is read: a long show's are hundreds of thousands
  // of episodes, and the answer and the season made of it are never both
  // held whole.
  auto read = web::tvmaze_read_show_episodes(client, winner.id, [&](std::string& body) {
    sink.series(std::move(winner.name), body.size());
    return web::tvmaze::spend_each_episode_result(body, [&](web::tvmaze::EpisodeResult e) {
      if (auto record = web::tvmaze_episode_record(std::move(e), season))
        sink.episode({record->number, std::move(record->title), std::move(record->air_date)});
    });
  });
  if (!read) return fail(read.error().display());
  return {};
}

Status lookup(const web::OmdbClient& client, std::string_view query, std::int32_t season,
              SeasonSink& sink) {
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
  return hand_on(std::move(winner.name), web::omdb_episode_records(std::move(*answer)), sink);
}

}  // namespace

std::string no_match_text(std::string_view service, std::string_view query) {
  std::string text = "no ";
  text += service;
  text += " match for \"";
  text += query;
  text += '"';
  return text;
}

Status read_series_episodes(const web::TvLookupClient& client, std::string_view query,
                            std::int32_t season, SeasonSink& sink) {
  return std::visit([&](const auto& c) { return lookup(c, query, season, sink); }, client);
}

Result<SeasonListing> fetch_series_episodes(const web::TvLookupClient& client,
                                            std::string_view query, std::int32_t season) {
  ListingSink sink;
  if (auto read = read_series_episodes(client, query, season, sink); !read)
    return std::unexpected(read.error());
  return std::move(sink.listing);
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
