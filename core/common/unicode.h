// UTF-8 and the Unicode properties shared by the text code: the one UTF-8
// check and decoder everything uses (paths, JSON, schemes, checksum files).
//
// Ill-formed bytes are read as the Unicode recommendation (and the WHATWG
// decoder) has it: each maximal ill-formed subsequence is one unit, read
// as kInvalid and written as one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace reelwright::unicode {

// What next_code_point gives for an ill-formed sequence: no character.
inline constexpr char32_t kInvalid = static_cast<char32_t>(-1);

char32_t next_code_point_slow(std::string_view text, std::size_t& at);
bool is_white_space_slow(char32_t c);

// Decodes the code point starting at text[at] and moves `at` past it. An
// ill-formed sequence (overlong forms, surrogates and values past U+10FFFF
// included) gives kInvalid and moves past its maximal ill-formed part,
// never past the byte that broke it. Requires at < text.size().
[[nodiscard]] inline char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    ++at;
    return byte;
  }
  return next_code_point_slow(text, at);
}

// Whether `bytes` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text, each maximal ill-formed subsequence replaced by one
// U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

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
