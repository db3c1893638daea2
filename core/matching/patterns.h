// The ten fixed file-name patterns, compiled once and shared read-only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace reelwright::matching {

enum class Pattern {
  kSeasonWords,
  kSxxEyy,
  kNxNN,
  kYear,
  kTitleCutoff,
  kResolution,
  kSource,
  kVideoCodec,
  kAudioCodec,
  kReleaseGroup,
};

// Byte offsets into the searched text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The whole match and its first two groups; a group that did not take part
// is absent.
struct PatternMatch {
  Span whole;
  std::optional<Span> group1;
  std::optional<Span> group2;
};

// The leftmost match of `pattern` in `text`, which must be well-formed UTF-8.
// Any thread may call this at any time; the first call compiles the patterns
// (one thread compiles, the others wait) and aborts the process if one fails,
// which only a broken build can cause.
[[nodiscard]] std::optional<PatternMatch> find_pattern(Pattern pattern, std::string_view text);

// The stored pattern text rewritten for PCRE2: `\b` becomes a lookaround over
// the Unicode word class and `\s` the White_Space property, because PCRE2's
// own classes differ from those (it takes "²" as a word character and U+180E
// as white space, and leaves out marks and join controls).
[[nodiscard]] std::string to_pcre2_pattern(std::string_view stored);

}  // namespace reelwright::matching
