// The OMDb answers the lookups read, with OMDb's own capitalised keys. The
// failure keys "Response" and "Error" are not read: a failure answered with a
// success status reads as an empty list or an empty date.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"

namespace reelwright::web::omdb {

struct SearchHit {
  std::string title;    // "Title"
  std::string imdb_id;  // "imdbID"
  bool operator==(const SearchHit&) const = default;
};

struct SearchResponse {
  std::vector<SearchHit> search;  // "Search", empty when absent
};

struct EpisodeHit {
  std::string title;     // "Title"
  std::string episode;   // "Episode", the number as OMDb writes it
  std::string released;  // "Released", empty when absent
  bool operator==(const EpisodeHit&) const = default;
};

struct SeasonResponse {
  std::vector<EpisodeHit> episodes;  // "Episodes", empty when absent
};

struct DetailResponse {
  std::string released;  // "Released", empty when absent
};

// Each reads one complete success body; any rule broken fails the whole body.
[[nodiscard]] Result<SearchResponse> read_search_response(std::string_view body);
[[nodiscard]] Result<SeasonResponse> read_season_response(std::string_view body);
[[nodiscard]] Result<DetailResponse> read_detail_response(std::string_view body);

}  // namespace reelwright::web::omdb
