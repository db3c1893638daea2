// The Unicode pieces the naming engine needs: UTF-8 walking, the Alphabetic,
// Numeric and White_Space properties, and full case mapping.
//
// Bytes that are not valid UTF-8 decode as U+FFFD, which has none of the
// properties, so nothing here fails on bad input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace reelwright::format {

// Decodes the scalar value starting at `text[at]`, advancing `at` past it.
// Requires at < text.size().
[[nodiscard]] char32_t next_scalar(std::string_view text, std::size_t& at);

// Appends the UTF-8 form of `c` (U+FFFD for a surrogate or a value past U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The number of scalar values of `text`.
[[nodiscard]] std::size_t scalar_count(std::string_view text);

// Byte offset of the scalar value with index `index`, or text.size() when the
// text has fewer.
[[nodiscard]] std::size_t scalar_offset(std::string_view text, std::size_t index);

[[nodiscard]] bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No: decimal digits, letter numbers such as
// Roman numerals, and other numbers such as "²".
[[nodiscard]] bool is_numeric(char32_t c);
[[nodiscard]] bool is_white_space(char32_t c);

// Full case mapping of the root locale; one scalar may map to several
// ("ß" upper-cases to "SS").
[[nodiscard]] std::string to_upper_full(std::string_view text);
[[nodiscard]] std::string to_lower_full(std::string_view text);

// `text` without White_Space scalars at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] std::string_view trim_white_space_start(std::string_view text);
[[nodiscard]] std::string_view trim_white_space_end(std::string_view text);

}  // namespace reelwright::format
