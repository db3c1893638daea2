/*
 * Scores how alike two titles are by reducing each to lower-case words and comparing their
 * neighbouring character pairs as multisets. similarity_score normalises both texts before
 * counting, and the pairs are made of code points rather than bytes, so an accented letter weighs
 * as much as a plain one.
 */
#include "core/similarity/similarity.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <vector>

#include "core/common/unicode.h"

namespace reelwright::similarity {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // The all-ones value is no code point and would become -1 in ICU's signed type.
  if (c == static_cast<char32_t>(-1)) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  // The alphabetic property leaves out digits and fractions, so the three number categories are
  // tested as well; "½" passes as an other number.
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The full lower-case mapping of one character, taken on its own so that no
// neighbour changes it.
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  UChar in[2];
  int32_t in_length = 0;
  U16_APPEND_UNSAFE(in, in_length, static_cast<UChar32>(c));
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  // The fixed root locale keeps the host's language out of the result: under Turkish rules U+0130
  // would become a plain "i", here it becomes "i" and a combining dot.
  const int32_t length = u_strToLower(lowered, 8, in, in_length, "root", &status);
  // When the mapping fails, the character is kept as it is rather than lost.
  if (U_FAILURE(status)) {
    unicode::append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 lc;
    U16_NEXT(lowered, i, length, lc);
    unicode::append_utf8(out, static_cast<char32_t>(lc));
  }
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out.push_back(unicode::next_code_point(text, at));
  return out;
}

}  // namespace

std::string normalize_title(std::string_view text) {
  std::string stripped;
  const std::size_t open = text.rfind('(');
  if (open != std::string_view::npos) {
    const std::size_t close = text.find(')', open);
    // Exactly four characters must lie between the parentheses: in "Title (2010)" the open one is
    // at 6 and the close one at 11. A missing ")" gives npos, which fails the test.
    if (close == open + 5 &&
        std::all_of(text.begin() + open + 1, text.begin() + close, is_ascii_digit)) {
      stripped.append(text.substr(0, open));
      stripped.append(text.substr(close + 1));
      // The view now points into `stripped`, which therefore has to outlive the loop below.
      text = stripped;
    }
  }
  std::string out;
  out.reserve(text.size());
  bool last_was_space = true;  // so that no space leads
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = unicode::next_code_point(text, at);
    if (is_alphanumeric(c)) {
      append_lower(out, c);
      last_was_space = false;
    } else if (!last_was_space) {
      out.push_back(' ');
      last_was_space = true;
    }
  }
  // Only the space a trailing run leaves can end the text.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

BigramCounts bigram_counts(std::string_view normalized) {
  BigramCounts counts;
  const std::vector<char32_t> chars = code_points(normalized);
  if (chars.size() == 1) {
    // U+0000 is not alphanumeric and never survives normalisation, so this pair cannot be confused
    // with a real one.
    counts[{chars[0], U'\0'}] = 1;
    return counts;
  }
  // Written as i + 1 < size because size - 1 would wrap around for an empty text.
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) ++counts[{chars[i], chars[i + 1]}];
  return counts;
}

double similarity_score(std::string_view a, std::string_view b) {
  const std::string na = normalize_title(a);
  const std::string nb = normalize_title(b);
  if (na == nb) return 1.0;
  const BigramCounts ca = bigram_counts(na);
  const BigramCounts cb = bigram_counts(nb);
  std::uint64_t total = 0;
  for (const auto& [pair, n] : ca) total += n;
  for (const auto& [pair, n] : cb) total += n;
  if (total == 0) return 0.0;
  std::uint64_t common = 0;
  for (const auto& [pair, n] : ca)
    if (const auto it = cb.find(pair); it != cb.end()) common += std::min(n, it->second);
  // "Dark" has 3 pairs and "Darkness" 7, with 3 in common, so the score is 2 * 3 / 10 = 0.6.
  return 2.0 * static_cast<double>(common) / static_cast<double>(total);
}

}  // namespace reelwright::similarity
