/*
 * Walks UTF-8 text scalar by scalar and builds counting, offsets, trimming and case mapping on
 * that walk. Decoding goes through next_scalar, which moves the position forward and turns invalid
 * input into U+FFFD, so the loops need no error path. Case mapping has a short route for pure
 * ASCII and otherwise converts to UTF-16 for ICU and back. The trim functions return views into
 * the caller's text, which must outlive them.
 */
#include "core/format/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

#include "core/common/unicode.h"

namespace reelwright::format {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Builds UTF-16 from the decoded scalars, splitting those above U+FFFF into surrogate pairs, so
// invalid bytes reach ICU as U+FFFD.
std::string map_case(std::string_view text, CaseMap map) {
  std::u16string src;
  src.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_scalar(text, at);
    if (c <= 0xFFFF) {
      src.push_back(static_cast<char16_t>(c));
    } else {
      src.push_back(static_cast<char16_t>(U16_LEAD(c)));
      src.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  // Full case mapping grows a text by at most a factor of three.
  std::u16string dst(src.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = map(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                  reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "",
                  &status);
  // On overflow ICU returns the length it needs in n, so one retry with that size is enough. The
  // status must be reset first, because ICU functions do nothing when handed a failure code.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dst.assign(static_cast<std::size_t>(n), u'\0');
    status = U_ZERO_ERROR;
    n = map(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
            reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "",
            &status);
  }
  // If ICU still fails, the text comes back unmapped and the caller sees no error.
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  out.reserve(static_cast<std::size_t>(n) + 4);
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(dst.data(), i, n, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace

char32_t next_scalar(std::string_view text, std::size_t& at) {
  const char32_t c = unicode::next_code_point(text, at);
  return c == unicode::kInvalid ? kReplacement : c;
}

void append_utf8(std::string& out, char32_t c) { unicode::append_utf8(out, c); }

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    // A byte below 0x80 is a whole scalar by itself, so plain ASCII is counted without decoding.
    if (static_cast<unsigned char>(text[at]) < 0x80)
      ++at;
    else
      (void)next_scalar(text, at);
  }
  return count;
}

std::size_t scalar_offset(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at < text.size(); ++i) (void)next_scalar(text, at);
  return at;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool is_white_space(char32_t c) { return unicode::is_white_space(c); }

std::string to_upper_full(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  return map_case(text, u_strToUpper);
}

std::string to_lower_full(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return map_case(text, u_strToLower);
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    if (!is_white_space(next_scalar(text, next))) break;
    at = next;
  }
  return text.substr(at);
}

// Walks forward and remembers the end of the last scalar that is not white space. For " a b " end
// becomes 2, then 4, and the final blank leaves it there. A text of blanks keeps end at 0 and
// gives an empty view.
std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_scalar(text, at);
    if (!is_white_space(c)) end = at;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return unicode::trim_white_space(text); }

}  // namespace reelwright::format
