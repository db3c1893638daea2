// The ten fixed file-name patterns, compiled once and shared read-only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A text prepared for the patterns: the places where a match may start are
// found once and shared by every pattern searched in it. Holds a view, so the
// text must outlive it; the text must be well-formed UTF-8.
class SearchText {
 public:
  explicit SearchText(std::string_view text);
  SearchText(const SearchText&) = delete;
  SearchText& operator=(const SearchText&) = delete;

  std::string_view text() const { return text_; }
  std::span<const std::size_t> starts() const {
    return overflow_.empty() ? std::span<const std::size_t>(inline_.data(), count_)
                             : std::span<const std::size_t>(overflow_);
  }

 private:
  std::string_view text_;
  std::array<std::size_t, 32> inline_;  // the first count_ are set
  std::size_t count_ = 0;
  std::vector<std::size_t> overflow_;
};

// The leftmost match of `pattern` in the text.
// Any thread may call this at any time; the first call compiles the patterns
// (one thread compiles, the others wait) and aborts the process if one fails,
// which only a broken build can cause.
[[nodiscard]] std::optional<PatternMatch> find_pattern(Pattern pattern, const SearchText& text);

// The same search done by PCRE2's own scan over the whole text; find_pattern
// must always agree with it. For tests.
[[nodiscard]] std::optional<PatternMatch> find_pattern_reference(Pattern pattern,
                                                                 std::string_view text);

// The stored pattern text rewritten for PCRE2: `\b` becomes a lookaround over
// the Unicode word class and `\s` the White_Space property, because PCRE2's
// own classes differ from those (it takes "²" as a word character and U+180E
// as white space, and leaves out marks and join controls).
[[nodiscard]] std::string to_pcre2_pattern(std::string_view stored);

}  // namespace reelwright::matching
