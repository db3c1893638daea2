// A batch's memory of the season lookups it has made, so a season's worth of
// files costs one search and one season request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "application/metadata/series_lookup.h"
#include "core/common/result.h"
#include "core/web/lookup_client.h"

namespace reelwright::metadata {

// Keyed by (series query, season), the query compared byte for byte. Errors
// are kept like listings, so a failed lookup is not repeated. Entries are
// never replaced or removed. Belongs to one batch or run at a time: no lock.
class SeasonCache {
 public:
  // The kept result for (query, season), or, the first time, the result of
  // fetch_series_episodes(client, query, season), kept from then on. The
  // reference stays valid for the cache's lifetime. Blocks on a first lookup.
  [[nodiscard]] const Result<SeasonListing>& lookup(const web::TvLookupClient& client,
                                                    std::string_view query, std::int32_t season);

  // The kept result, without any request; null when there is none yet.
  [[nodiscard]] const Result<SeasonListing>* find(std::string_view query,
                                                  std::int32_t season) const;

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::pair<std::string, std::int32_t>, Result<SeasonListing>> entries_;
};

}  // namespace reelwright::metadata
