/*
 * Turns script arguments into plain UTF-8 strings and in-range indexes.
 */
#include "core/format/std_function_args.h"

#include <algorithm>

#include "core/format/unicode_text.h"

namespace reelwright::format {

std::string text_piece(const Value& v) {
  if (v.is(Kind::Text)) return v.as_text();
  std::string s;
  append_utf8(s, v.as_char());
  return s;
}

std::size_t clamp_index(std::int64_t i, std::size_t n) {
  // With 5 items, -2 becomes 3, -9 becomes 0 and 9 becomes 5.
  if (i < 0) i += static_cast<std::int64_t>(n);
  if (i < 0) return 0;
  return std::min(static_cast<std::size_t>(i), n);
}

}  // namespace reelwright::format
