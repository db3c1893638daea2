/*
 * Reshapes decoded service answers into ranking candidates or episode records. Each function owns
 * its argument, so the strings are moved out of it, not copied. The OMDb path does the most work:
 * its episode numbers are text, so each one goes through read_omdb_episode_number, and the entries
 * that pass have their dates read by parse_air_date.
 */
#include "core/web/lookup_steps.h"

#include <utility>

#include "core/web/air_date.h"

namespace reelwright::web {

std::vector<OmdbCandidate> omdb_hits_to_candidates(std::vector<omdb::SearchHit> hits) {
  std::vector<OmdbCandidate> candidates;
  candidates.reserve(hits.size());
  for (omdb::SearchHit& hit : hits)
    candidates.push_back({std::move(hit.imdb_id), std::move(hit.title)});
  return candidates;
}

std::vector<EpisodeRecord> tmdb_episode_records(tmdb::SeasonResponse season) {
  std::vector<EpisodeRecord> records;
  records.reserve(season.episodes.size());
  for (tmdb::EpisodeResult& e : season.episodes) {
    // Wraps like a two's-complement cast: 4294967297 becomes 1.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(e.episode_number));
    records.push_back({static_cast<std::int32_t>(low), std::move(e.name), std::move(e.air_date)});
  }
  return records;
}

std::optional<EpisodeRecord> tvmaze_episode_record(tvmaze::EpisodeResult episode,
                                                   std::int32_t season) {
  // The missing-number test must precede the dereference below, since reading an empty optional is
  // undefined.
  if (episode.season != season || !episode.number) return std::nullopt;
  return EpisodeRecord{*episode.number, std::move(episode.name), std::move(episode.airdate)};
}

std::vector<EpisodeRecord> omdb_episode_records(omdb::SeasonResponse season) {
  std::vector<EpisodeRecord> records;
  records.reserve(season.episodes.size());
  for (omdb::EpisodeHit& e : season.episodes) {
    const auto number = read_omdb_episode_number(e.episode);
    // Only the unreadable entry is skipped, so the result can be shorter than the input.
    if (!number) continue;
    records.push_back({*number, std::move(e.title), parse_air_date(e.released)});
  }
  return records;
}

std::optional<std::int32_t> read_omdb_episode_number(std::string_view text) {
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone "+" or "-" is empty by now and fails here just as "" does.
  if (text.empty()) return std::nullopt;
  // Accumulated as a magnitude so that -2147483648 fits; the bound check at
  // each digit keeps long runs of digits from overflowing.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The magnitude is at most 2147483648 before this step, so it reaches at most 21474836489,
    // well inside 64 bits.
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  // The sign is applied in 64 bits, where 2147483648 can be negated before narrowing.
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace reelwright::web
