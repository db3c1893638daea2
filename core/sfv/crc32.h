// CRC-32 (the polynomial of zlib and .sfv files) over byte streams.
#pragma once

#include <cstdint>
#include <span>

namespace reelwright::sfv {

// The CRC-32 of prefix + data, where `crc` is the CRC-32 of the prefix
// (0 for none), so a file can be hashed block by block.
[[nodiscard]] std::uint32_t crc32_extend(std::uint32_t crc, std::span<const std::byte> data);

}  // namespace reelwright::sfv
