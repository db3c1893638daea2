// The TMDB answers the lookups read. Only the listed keys are read; others
// are skipped at any depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"

namespace reelwright::web::tmdb {

struct TvResult {
  std::uint64_t id = 0;
  std::string name;
  bool operator==(const TvResult&) const = default;
};

struct SearchTvResponse {
  std::vector<TvResult> results;  // "results", empty when absent
};

struct EpisodeResult {
  std::int64_t episode_number = 0;
  std::string name;
  std::optional<std::string> air_date;
  bool operator==(const EpisodeResult&) const = default;
};

struct SeasonResponse {
  std::vector<EpisodeResult> episodes;  // "episodes", empty when absent
};

struct MovieResult {
  std::uint64_t id = 0;
  std::string title;
  std::optional<std::string> release_date;
  bool operator==(const MovieResult&) const = default;
};

struct SearchMovieResponse {
  std::vector<MovieResult> results;  // "results", empty when absent
};

// Each reads one complete success body; any rule broken fails the whole body.
[[nodiscard]] Result<SearchTvResponse> read_search_tv_response(std::string_view body);
[[nodiscard]] Result<SeasonResponse> read_season_response(std::string_view body);
[[nodiscard]] Result<SearchMovieResponse> read_search_movie_response(std::string_view body);

}  // namespace reelwright::web::tmdb
