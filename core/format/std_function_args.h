// Argument helpers shared by the standard function families.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/format/value.h"

namespace reelwright::format {

// A text or a character argument as text.
[[nodiscard]] std::string text_piece(const Value& v);

// An index into `n` items counted from the end when negative, clamped to
// [0, n].
[[nodiscard]] std::size_t clamp_index(std::int64_t i, std::size_t n);

}  // namespace reelwright::format
