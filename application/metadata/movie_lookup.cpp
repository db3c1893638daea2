/*
 * Finds the title and release date of movies by asking TMDB or OMDb, and turns the outcomes into
 * JSON rows. A batch goes from spawn_movie_batch to resolve_movie_metadata, which calls
 * lookup_movie once per item; that picks the lookup for the client's service. Each lookup
 * searches, ranks the hits against the queried title and ends as found, not found or failed.
 * Nothing is shared between items, so one that fails leaves the rest to run.
 */
#include "application/metadata/movie_lookup.h"

#include <utility>

#include "application/metadata/ranking.h"
#include "application/runtime.h"
#include "core/web/air_date.h"
#include "core/web/lookup_steps.h"

namespace reelwright::metadata {
namespace {

using Json = nlohmann::ordered_json;

MovieLookupOutcome lookup(const web::TmdbClient& client, std::string_view title_query,
                          std::optional<std::int32_t> year) {
  auto search = web::tmdb_search_movie(client, title_query, year);
  if (!search) return LookupFailed{search.error().display()};
  auto& results = search->results;
  const auto best = best_candidate_by(
      title_query, results,
      [](const web::tmdb::MovieResult& r) -> const std::string& { return r.title; });
  if (!best) return NotFound{};
  // A reference into the search response, whose strings are moved out below, so the response must
  // not be read after that.
  web::tmdb::MovieResult& winner = results[*best];
  return MovieFound{std::move(winner.title), std::move(winner.release_date)};
}

// Takes two requests where TMDB takes one: the date comes from a detail request for the winner's
// id, made only once a winner is chosen.
MovieLookupOutcome lookup(const web::OmdbClient& client, std::string_view title_query,
                          std::optional<std::int32_t> year) {
  auto search = web::omdb_search_movies(client, title_query, year);
  if (!search) return LookupFailed{search.error().display()};
  auto candidates = web::omdb_hits_to_candidates(std::move(search->search));
  const auto best =
      best_candidate_by(title_query, candidates,
                        [](const web::OmdbCandidate& c) -> const std::string& { return c.title; });
  if (!best) return NotFound{};
  web::OmdbCandidate winner = std::move(candidates[*best]);
  // The winner was moved out first, so dropping the others before the next request leaves it
  // whole.
  candidates.clear();

  // A failed detail request fails the item: no found-without-date outcome.
  auto detail = web::omdb_movie_detail(client, winner.imdb_id);
  if (!detail) return LookupFailed{detail.error().display()};
  return MovieFound{std::move(winner.title), web::parse_air_date(detail->released)};
}

}  // namespace

MovieLookupOutcome lookup_movie(const web::MovieLookupClient& client, std::string_view title_query,
                                std::optional<std::int32_t> year) {
  return std::visit([&](const auto& c) { return lookup(c, title_query, year); }, client);
}

std::vector<MovieFetchResult> resolve_movie_metadata(web::MovieLookupClient client,
                                                     std::vector<MovieFetchQuery> items) {
  std::vector<MovieFetchResult> rows;
  rows.reserve(items.size());
  // One row per item in the order given: ids "a", "b" give rows "a", "b", even if "a" failed.
  for (MovieFetchQuery& item : items)
    rows.push_back({std::move(item.id), lookup_movie(client, item.title_query, item.year)});
  return rows;
}

void spawn_movie_batch(Runtime& runtime, web::MovieLookupClient client,
                       std::vector<MovieFetchQuery> items,
                       std::function<void(std::vector<MovieFetchResult>)> done) {
  spawn_batch<std::vector<MovieFetchResult>>(
      runtime,
      [client = std::move(client), items = std::move(items)]() mutable {
        // Moves the captures out, so the task can run only once; without mutable they would be
        // const and copied here.
        return resolve_movie_metadata(std::move(client), std::move(items));
      },
      std::move(done));
}

std::vector<MovieFetchResult> fail_all_movie_items(std::vector<MovieFetchQuery> items,
                                                   const std::string& message) {
  return fail_all_items<MovieFetchResult>(std::move(items), message);
}

void to_json(Json& out, const MovieLookupOutcome& outcome) {
  out = Json::object();
  if (const auto* found = std::get_if<MovieFound>(&outcome)) {
    out["status"] = "found";
    out["title"] = found->title;
    out["releaseDate"] = found->release_date ? Json(*found->release_date) : Json(nullptr);
  } else if (const auto* failed = std::get_if<LookupFailed>(&outcome)) {
    out["status"] = "failed";
    out["error"] = failed->error;
  } else {
    // Whatever is neither found nor failed lands here, so a new outcome type needs its own branch
    // above.
    out["status"] = "notFound";
  }
}

void to_json(Json& out, const MovieFetchResult& row) {
  out = Json::object();
  out["id"] = row.id;
  to_json(out["outcome"], row.outcome);
}

}  // namespace reelwright::metadata
