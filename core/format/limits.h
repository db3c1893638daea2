// Bounds on what one script may do, so that nothing a user types can hang the
// window or exhaust memory. Going past one is an evaluation failure (or, for
// nesting, a compile error).
#pragma once

#include <cstddef>
#include <cstdint>

namespace reelwright::format {

inline constexpr std::uint64_t kMaxOperations = 1'000'000;
inline constexpr int kMaxCallDepth = 64;
// Syntax nesting of one expression, and nesting of arrays, maps and closures.
inline constexpr int kMaxNesting = 64;
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxArrayLength = 100'000;
// Copying this many bytes of text costs one operation; copying an element of
// an array costs one.
inline constexpr std::size_t kBytesPerOperation = 64;

}  // namespace reelwright::format
