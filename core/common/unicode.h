// Small UTF-8 and Unicode-property helpers shared by the text code.
#pragma once

#include <string>
#include <string_view>

namespace reelwright::unicode {

char32_t next_code_point_slow(std::string_view text, std::size_t& at);
bool is_white_space_slow(char32_t c);

// Decodes the code point starting at text[at] and moves `at` past it. An
// ill-formed sequence gives -1 and moves past its maximal ill-formed part.
// Requires at < text.size().
[[nodiscard]] inline char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    ++at;
    return byte;
  }
  return next_code_point_slow(text, at);
}

// True for the characters with the White_Space property.
[[nodiscard]] inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_white_space_slow(c);
}

// Appends `c` in UTF-8; a surrogate or a value past U+10FFFF as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// `text` without the White_Space characters at either end; empty when
// nothing else is left (the text is blank).
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace reelwright::unicode
