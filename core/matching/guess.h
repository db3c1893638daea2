// What a video file's name says about its content: a TV episode, a movie
// title and year, and the release tags of scene-style names. Pure functions
// of the name; any thread may call them at any time. None fails: what is not
// found is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reelwright::matching {

struct EpisodeGuess {
  std::string seriesName;  // may be empty: the name began with the marker
  std::int32_t season = 0;
  std::int32_t episode = 0;
  bool operator==(const EpisodeGuess&) const = default;
};

struct MovieGuess {
  std::string title;  // never empty
  std::optional<std::int32_t> year;
  bool operator==(const MovieGuess&) const = default;
};

// At least one field is present.
struct ReleaseInfo {
  std::optional<std::string> resolution;
  std::optional<std::string> source;
  std::optional<std::string> videoCodec;
  std::optional<std::string> audioCodec;
  std::optional<std::string> group;
  bool operator==(const ReleaseInfo&) const = default;
};

// Each guess takes the file's name with its extension and without its folder.
// A name that is not well-formed UTF-8 is read with U+FFFD in place of each
// ill-formed sequence.
[[nodiscard]] std::optional<EpisodeGuess> parse_episode_numbers(std::string_view file_name);
[[nodiscard]] std::optional<MovieGuess> split_title_year(std::string_view file_name);
[[nodiscard]] std::optional<ReleaseInfo> release_info(std::string_view file_name);

// Dots and underscores become spaces, white space, "-" and "." are trimmed
// from both ends, and inner runs of white space become one space.
[[nodiscard]] std::string clean_title(std::string_view text);

// "S01E02": the season and the episode, each zero-padded to two digits.
[[nodiscard]] std::string format_s00e00(const EpisodeGuess& guess);

}  // namespace reelwright::matching
