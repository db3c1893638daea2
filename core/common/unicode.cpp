#include "core/common/unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace reelwright::unicode {

char32_t next_code_point_slow(std::string_view text, std::size_t& at) {
  // ICU's decoder follows the Unicode recommendation for how much of an
  // ill-formed sequence one replacement character stands for.
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  at = static_cast<std::size_t>(i);
  return c < 0 ? static_cast<char32_t>(-1) : static_cast<char32_t>(c);
}

bool is_white_space_slow(char32_t c) {
  return c != static_cast<char32_t>(-1) && u_isUWhiteSpace(static_cast<UChar32>(c));
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF are no characters: write U+FFFD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (!is_white_space(next_code_point(text, at))) {
      if (begin == text.size()) begin = start;
      end = at;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : text.substr(0, 0);
}

}  // namespace reelwright::unicode
