/*
 * Turns a day, month-name and year text into year-month-day form, or gives nothing. The text is
 * split at Unicode white space, three words are required, and each word goes to its own strict
 * reader; one refusal refuses the whole text. The numbers are checked for form and 32-bit size,
 * not against the calendar.
 */
#include "core/web/air_date.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/common/unicode.h"

namespace reelwright::web {
namespace {

// The order matters: a month's number is its index plus one.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// An optional "+" then ASCII digits only, at most 4294967295. Leading zeros
// are fine, so the digit count alone does not bound the value.
std::optional<std::uint32_t> read_unsigned32(std::string_view word) {
  // Only one sign is dropped, so "++3" fails at the second "+", and a lone "+" is refused as empty
  // below.
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value never exceeds 42949672959 and cannot overflow,
    // however long the word is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<unsigned> read_month(std::string_view word) {
  // The whole word has to match, so "January" and "Sept" are refused.
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (equals_ignoring_ascii_case(word, kMonths[i])) return static_cast<unsigned>(i + 1);
  return std::nullopt;
}

// Words between runs of White_Space; stops early once a fourth word shows the
// text cannot be a date.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::size_t word_start = std::string_view::npos;
  while (at < text.size() && words.size() < 4) {
    // Decoding moves `at` past the character, so the offset is kept first: a word ends where its
    // white space begins, which may be several bytes wide.
    const std::size_t here = at;
    const char32_t c = unicode::next_code_point(text, at);
    if (unicode::is_white_space(c)) {
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, here - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = here;
    }
  }
  // A last word with no white space after it is still open when the loop ends.
  if (word_start != std::string_view::npos && words.size() < 4)
    words.push_back(text.substr(word_start));
  return words;
}

}  // namespace

std::optional<std::string> parse_air_date(std::string_view text) {
  if (equals_ignoring_ascii_case(text, "N/A")) return std::nullopt;
  const std::vector<std::string_view> words = split_words(text);
  if (words.size() != 3) return std::nullopt;  // blank text included
  const auto day = read_unsigned32(words[0]);
  const auto month = read_month(words[1]);
  const auto year = read_unsigned32(words[2]);
  if (!day || !month || !year) return std::nullopt;
  // The widths are minimums: year 99 becomes "0099", while 12345 is written whole.
  return fmt::format("{:04}-{:02}-{:02}", *year, *month, *day);
}

}  // namespace reelwright::web
