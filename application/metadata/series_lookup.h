// Finds a series on the chosen TV catalogue and fetches one season of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"
#include "core/web/lookup_client.h"
#include "core/web/lookup_steps.h"

namespace reelwright::metadata {

struct EpisodeInfo {
  std::int32_t episode_number = 0;
  std::string title;
  std::optional<std::string> air_date;
  bool operator==(const EpisodeInfo&) const = default;
};

struct SeasonListing {
  std::string series_name;            // the catalogue's own name of the chosen entry, not the query
  std::vector<EpisodeInfo> episodes;  // in the season answer's order; may be empty
  bool operator==(const SeasonListing&) const = default;
};

// "no TMDB match for \"Lost\"", with the query exactly as given.
[[nodiscard]] std::string no_match_text(std::string_view service, std::string_view query);

// Searches the catalogue for `query` (sent, scored and quoted exactly as
// given), ranks the answer's entries by title similarity, and fetches season
// `season` of the winner: one search request, then one season request only
// when there is a winner. The error is the service error's text or the
// no-match text; nothing is retried and no other candidate is tried.
// Blocks until both answers are read: call it from a runtime task or a plain
// thread; it takes no locks and keeps nothing between calls.
[[nodiscard]] Result<SeasonListing> fetch_series_episodes(const web::TvLookupClient& client,
                                                          std::string_view query,
                                                          std::int32_t season);

// Where a season goes as it is read: the series' name once, then each
// episode in the season answer's order. Called on the looking-up thread.
class SeasonSink {
 public:
  virtual ~SeasonSink() = default;
  // Before any episode: the catalogue's own name of the chosen entry, and
  // the size of the answer the episodes are about to be read from when they
  // come from one large answer (0 otherwise), for room to write them in.
  virtual void series(std::string name, std::size_t answer_bytes) = 0;
  virtual void episode(EpisodeInfo episode) = 0;
};

// fetch_series_episodes, the season handed to `sink` as it is read rather
// than kept: a long-running show's is hundreds of thousands of episodes,
// which as a list would be held beside the answer they are read from. On a
// failure (the same texts), what the sink was given is to be dropped.
[[nodiscard]] Status read_series_episodes(const web::TvLookupClient& client, std::string_view query,
                                          std::int32_t season, SeasonSink& sink);

// Appends {"episodeNumber":1,"title":"Pilot","airDate":"2004-09-22" or null}
// in compact JSON: a season can hold hundreds of thousands of episodes, and
// its answer is written as text, never built as a document first.
void append_json(std::string& out, const EpisodeInfo& episode);

}  // namespace reelwright::metadata
