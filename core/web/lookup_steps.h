// The per-service steps of the series lookup: OMDb search hits as ranking
// candidates, and each service's season answer as episode records. Pure;
// any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/omdb_records.h"
#include "core/web/tmdb_records.h"
#include "core/web/tvmaze_records.h"

namespace reelwright::web {

// One OMDb search hit that the ranking can choose.
struct OmdbCandidate {
  std::string imdb_id;  // the hit's "imdbID"
  std::string title;    // the hit's "Title", the scored text
  bool operator==(const OmdbCandidate&) const = default;
};

// One per hit, in order, the texts moved over unchanged.
[[nodiscard]] std::vector<OmdbCandidate> omdb_hits_to_candidates(std::vector<omdb::SearchHit> hits);

// One episode of a season answer, whatever the service.
struct EpisodeRecord {
  std::int32_t number = 0;
  std::string title;
  std::optional<std::string> air_date;
  bool operator==(const EpisodeRecord&) const = default;
};

// Every entry, in order; "episode_number" keeps its low 32 bits.
[[nodiscard]] std::vector<EpisodeRecord> tmdb_episode_records(tmdb::SeasonResponse season);

// The entry as a record when it is of `season` and carries a number
// (specials have none); none otherwise. TVmaze answers with every season of
// the show at once, read an entry at a time.
[[nodiscard]] std::optional<EpisodeRecord> tvmaze_episode_record(tvmaze::EpisodeResult episode,
                                                                 std::int32_t season);

// The entries whose "Episode" reads as a number, in order, each dated by
// parse_air_date of its "Released".
[[nodiscard]] std::vector<EpisodeRecord> omdb_episode_records(omdb::SeasonResponse season);

// An optional "+" or "-", then one or more ASCII digits and nothing else,
// within the signed 32-bit range; leading zeros allowed.
[[nodiscard]] std::optional<std::int32_t> read_omdb_episode_number(std::string_view text);

}  // namespace reelwright::web
