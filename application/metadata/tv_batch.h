// The TV half of Fetch Data: series names, episode titles and air dates for
// a batch of guessed episodes.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/metadata/outcomes.h"
#include "core/web/lookup_client.h"

namespace reelwright {
class Runtime;
}

namespace reelwright::metadata {

// One item of a batch.
struct FetchQuery {
  std::string id;            // the caller's key, handed back unchanged
  std::string series_query;  // used exactly as given: not trimmed, case kept
  std::int32_t season = 0;
  std::int32_t episode = 0;
};

struct EpisodeFound {
  std::string series_name;  // the catalogue's name of the series
  std::string episode_title;
  std::optional<std::string> air_date;
  bool operator==(const EpisodeFound&) const = default;
};

// NotFound: the season was found but has no episode with the item's number.
// LookupFailed: the series or season lookup failed, a no-match included.
using EpisodeLookupOutcome = std::variant<EpisodeFound, NotFound, LookupFailed>;

struct EpisodeFetchResult {
  std::string id;
  EpisodeLookupOutcome outcome;
  bool operator==(const EpisodeFetchResult&) const = default;
};

// One row per item, in item order; never fails as a whole. Items run one
// after another, and each distinct (series query, season) is looked up once
// per batch through its own SeasonCache, a failure included. Blocks until
// every lookup is done: run it as a task.
[[nodiscard]] std::vector<EpisodeFetchResult> fetch_metadata_batch(web::TvLookupClient client,
                                                                   std::vector<FetchQuery> items);

// Starts fetch_metadata_batch as one task on `runtime` and hands its rows to
// `done` on the task's thread. A batch that cannot complete hands over an
// empty list, so the caller always gets its answer.
void spawn_metadata_batch(Runtime& runtime, web::TvLookupClient client,
                          std::vector<FetchQuery> items,
                          std::function<void(std::vector<EpisodeFetchResult>)> done);

// Every item failed with `message`, in item order, without any request.
[[nodiscard]] std::vector<EpisodeFetchResult> fail_all_episode_items(std::vector<FetchQuery> items,
                                                                     const std::string& message);

// {"status":"found","seriesName":..,"episodeTitle":..,"airDate":.. or null},
// {"status":"notFound"}, {"status":"failed","error":..}.
void to_json(nlohmann::ordered_json& out, const EpisodeLookupOutcome& outcome);
// {"id":..,"outcome":{..}}
void to_json(nlohmann::ordered_json& out, const EpisodeFetchResult& row);

}  // namespace reelwright::metadata
