/*
 * Looks up a batch of guessed episodes and turns each item into a row that is found, not found or
 * failed. fetch_metadata_batch walks the items in order and takes every listing through one
 * SeasonCache, then outcome_of picks the episode out of it. spawn_metadata_batch runs the same
 * function as a task, and the to_json overloads write the rows.
 */
#include "application/metadata/tv_batch.h"

#include <utility>

#include "application/metadata/season_cache.h"
#include "application/runtime.h"

namespace reelwright::metadata {
namespace {

using Json = nlohmann::ordered_json;

// Gives an explicit null for an absent text, so the key is still written.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Copies, so the cached listing stays whole for later items.
EpisodeLookupOutcome outcome_of(const Result<SeasonListing>& entry, std::int32_t episode) {
  if (!entry) return LookupFailed{entry.error()};
  // When a listing repeats a number, the first episode with it wins.
  for (const EpisodeInfo& e : entry->episodes)
    if (e.episode_number == episode) return EpisodeFound{entry->series_name, e.title, e.air_date};
  return NotFound{};
}

}  // namespace

std::vector<EpisodeFetchResult> fetch_metadata_batch(web::TvLookupClient client,
                                                     std::vector<FetchQuery> items) {
  // Local to the call, so a later batch asks the catalogue again, even for lookups that failed.
  SeasonCache cache;
  std::vector<EpisodeFetchResult> rows;
  rows.reserve(items.size());
  for (FetchQuery& item : items) {
    const Result<SeasonListing>& entry = cache.lookup(client, item.series_query, item.season);
    rows.push_back({std::move(item.id), outcome_of(entry, item.episode)});
  }
  return rows;
}

void spawn_metadata_batch(Runtime& runtime, web::TvLookupClient client,
                          std::vector<FetchQuery> items,
                          std::function<void(std::vector<EpisodeFetchResult>)> done) {
  spawn_batch<std::vector<EpisodeFetchResult>>(
      runtime,
      [client = std::move(client), items = std::move(items)]() mutable {
        // Moves out of the captures, which needs the mutable lambda and means it can run only
        // once.
        return fetch_metadata_batch(std::move(client), std::move(items));
      },
      std::move(done));
}

std::vector<EpisodeFetchResult> fail_all_episode_items(std::vector<FetchQuery> items,
                                                       const std::string& message) {
  return fail_all_items<EpisodeFetchResult>(std::move(items), message);
}

void to_json(Json& out, const EpisodeLookupOutcome& outcome) {
  out = Json::object();
  // Whatever is neither found nor failed is written as notFound, so a new alternative in the
  // variant would need its own branch.
  if (const auto* found = std::get_if<EpisodeFound>(&outcome)) {
    out["status"] = "found";
    out["seriesName"] = found->series_name;
    out["episodeTitle"] = found->episode_title;
    out["airDate"] = optional_text(found->air_date);
  } else if (const auto* failed = std::get_if<LookupFailed>(&outcome)) {
    out["status"] = "failed";
    out["error"] = failed->error;
  } else {
    out["status"] = "notFound";
  }
}

void to_json(Json& out, const EpisodeFetchResult& row) {
  out = Json::object();
  out["id"] = row.id;
  // Indexing creates the key with a null value, which the overload above replaces with an object.
  to_json(out["outcome"], row.outcome);
}

}  // namespace reelwright::metadata
