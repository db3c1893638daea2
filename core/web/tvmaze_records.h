// The TVmaze answers the lookups read: both are JSON arrays at the top.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"

namespace reelwright::web::tvmaze {

struct TvResult {
  std::uint64_t id = 0;
  std::string name;
  bool operator==(const TvResult&) const = default;
};

struct SearchHit {
  TvResult show;
  bool operator==(const SearchHit&) const = default;
};

struct EpisodeResult {
  std::int32_t season = 0;
  std::optional<std::int32_t> number;
  std::string name;
  std::optional<std::string> airdate;
  bool operator==(const EpisodeResult&) const = default;
};

// Each reads one complete success body; any rule broken fails the whole body.
[[nodiscard]] Result<std::vector<SearchHit>> read_search_hits(std::string_view body);
[[nodiscard]] Result<std::vector<EpisodeResult>> read_episode_results(std::string_view body);
// The same list, each episode handed to `take` as it is read and none kept
// here, the body's memory handed back as it is read
// (json::records::spend_each_list_element): a long-running show's list is
// tens of MiB. The body is only to be dropped afterwards. A failure comes
// after the episodes before it were handed on.
[[nodiscard]] Status spend_each_episode_result(std::string& body,
                                               const std::function<void(EpisodeResult)>& take);

}  // namespace reelwright::web::tvmaze
