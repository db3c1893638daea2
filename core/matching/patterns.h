// The ten fixed file-name patterns, compiled once and shared read-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// Whether every byte of `text` is below 0x80 (so it is well-formed UTF-8,
// as nearly every file name is).
[[nodiscard]] bool all_ascii(std::string_view text);

// A text prepared for the patterns: the places where a match may start are
// found once, when a pattern first needs them, and shared by every pattern
// searched in it. Holds a view, so the text must outlive it; the text must
// be well-formed UTF-8. One thread searches it at a time.
class SearchText {
 public:
  explicit SearchText(std::string_view text);
  SearchText(const SearchText&) = delete;
  SearchText& operator=(const SearchText&) = delete;

  std::string_view text() const { return text_; }
  // Whether every byte is ASCII: such a text is searched by the patterns'
  // byte forms, which match it exactly as the Unicode forms do, faster.
  bool ascii() const { return ascii_; }
  // Bit i of word k is set when a match may start at byte 64k + i.
  std::span<const std::uint64_t> start_bits() const;

 private:
  void find_start_bits() const;

  std::string_view text_;
  // Found on the first call of start_bits().
  mutable bool found_ = false;
  // A file name is at most 255 bytes on common file systems.
  mutable std::array<std::uint64_t, 4> inline_;  // the first words_ are set
  mutable std::vector<std::uint64_t> overflow_;
  std::size_t words_ = 0;
  bool ascii_ = true;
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
