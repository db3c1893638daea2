/*
 * Answers repeated season lookups from a map, so that only a key not met before reaches the
 * catalogue.
 */
#include "application/metadata/season_cache.h"

namespace reelwright::metadata {

const Result<SeasonListing>& SeasonCache::lookup(const web::TvLookupClient& client,
                                                 std::string_view query, std::int32_t season) {
  std::pair<std::string, std::int32_t> key{std::string(query), season};
  auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  Result<SeasonListing> result = fetch_series_episodes(client, query, season);
  // Stored only once the fetch has returned, errors included. Inserting into a std::map moves no
  // existing entry, so references handed out earlier stay valid.
  return entries_.emplace(std::move(key), std::move(result)).first->second;
}

const Result<SeasonListing>* SeasonCache::find(std::string_view query, std::int32_t season) const {
  auto found = entries_.find({std::string(query), season});
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace reelwright::metadata
