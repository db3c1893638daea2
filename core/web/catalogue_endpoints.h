// The base endpoints of the three catalogues. The defaults are the real
// services; tests point them at loopback servers.
#pragma once

#include <string>
#include <string_view>

namespace reelwright::web {

// API version 3: the path is "/3", without a trailing slash.
inline constexpr std::string_view kTmdbBaseUrl = "https://api.themoviedb.org/3";
inline constexpr std::string_view kTvmazeBaseUrl = "https://api.tvmaze.com";
inline constexpr std::string_view kOmdbBaseUrl = "https://www.omdbapi.com";
// The subtitle service's REST API version 1: the path is "/api/v1", without a
// trailing slash.
inline constexpr std::string_view kOpenSubtitlesBaseUrl = "https://api.opensubtitles.com/api/v1";

struct CatalogueEndpoints {
  std::string tmdb{kTmdbBaseUrl};
  std::string tvmaze{kTvmazeBaseUrl};
  std::string omdb{kOmdbBaseUrl};
};

}  // namespace reelwright::web
