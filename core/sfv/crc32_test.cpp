#include "core/sfv/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace reelwright::sfv {
namespace {

std::span<const std::byte> bytes(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(Crc32, KnownAnswers) {
  EXPECT_EQ(crc32_extend(0, bytes("")), 0x00000000u);
  EXPECT_EQ(crc32_extend(0, bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32_extend(0, bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, ChunkedEqualsOneShot) {
  // Carried state matters only where a block boundary splits the data; the
  // sizes straddle the vector widths the folding path works in.
  std::string data(5000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 5));
  for (std::size_t chunk : {1, 15, 63, 64, 65, 256, 4999}) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size(); at += chunk)
      crc = crc32_extend(crc, bytes(std::string_view(data).substr(at, chunk)));
    EXPECT_EQ(crc, crc32_extend(0, bytes(data))) << "chunk " << chunk;
  }
}

}  // namespace
}  // namespace reelwright::sfv
