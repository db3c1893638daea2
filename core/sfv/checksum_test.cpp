/*
 * Writes known contents to temporary files and checks that hashing one kind at a time and hashing
 * all three in one read give the same digests, equal to fixed expected texts. A second test pins
 * the error texts for a path that does not exist and for a folder.
 */
#include "core/sfv/checksum.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::sfv {
namespace {

using testing::TempDir;

struct Known {
  std::string content;
  std::string crc32, md5, sha1;
};

// Standard test vectors, plus a file longer than one block and large enough
// for the side-by-side path, so block carry-over and the helper thread both
// have to get it right.
std::vector<Known> known_answers() {
  // 3,158,073 bytes make 48 full blocks of 65,536 and a last one of 12,345, so the final read is a
  // partial one.
  std::string big(3 * 1024 * 1024 + 12345, '\0');
  // The product alone would repeat every 256 bytes and make all full blocks identical; the shifted
  // term changes every 2,048 bytes, so neighbouring blocks differ and swapping them changes the
  // digests.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31) ^ (i >> 11));
  return {
      {"", "00000000", "d41d8cd98f00b204e9800998ecf8427e",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"123456789", "CBF43926", "25f9e794323b453885f5181f1b624d0b",
       "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
      {std::string(65536, 'a') + "b", "5C7F20E5", "26699477617ad3fc62ab1edd0e5d69c2",
       "041808bdf43463e610a67291092632c556dee6c7"},
      {big, "8B58CE46", "d6faf0b4bc7428a7c95632ffcd61172e",
       "e691c798230b5fec5c07fb65a37867753fe48763"},
  };
}

TEST(Checksum, EachKindAndAllThreeAgree) {
  TempDir dir;
  int index = 0;
  for (const Known& k : known_answers()) {
    const std::string path = dir.write("f" + std::to_string(index++), k.content).string();
    auto crc = compute_checksum(path, ChecksumKind::Crc32);
    auto md5 = compute_checksum(path, ChecksumKind::Md5);
    auto sha1 = compute_checksum(path, ChecksumKind::Sha1);
    auto all = compute_all_checksums(path);
    // Stops the test here because the lines below dereference all four results.
    ASSERT_TRUE(crc && md5 && sha1 && all) << path;
    if (!k.crc32.empty()) {
      EXPECT_EQ(*crc, k.crc32);
      EXPECT_EQ(*md5, k.md5);
      EXPECT_EQ(*sha1, k.sha1);
    }
    // The text is two hexadecimal digits per byte: 4 bytes for CRC-32, 16 for MD5 and 20 for
    // SHA-1.
    EXPECT_EQ(crc->size(), 8u);
    EXPECT_EQ(md5->size(), 32u);
    EXPECT_EQ(sha1->size(), 40u);
    EXPECT_EQ(all->crc32, *crc) << k.content.size();
    EXPECT_EQ(all->md5, *md5) << k.content.size();
    EXPECT_EQ(all->sha1, *sha1) << k.content.size();
  }
}

TEST(Checksum, FailuresCarryTheSystemText) {
  TempDir dir;
  const std::string missing = (dir.path() / "nope.mkv").string();
  EXPECT_EQ(compute_checksum(missing, ChecksumKind::Md5).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(compute_all_checksums(missing).error(), "No such file or directory (os error 2)");
  // A folder opens but cannot be read.
  EXPECT_EQ(compute_checksum(dir.str(), ChecksumKind::Crc32).error(),
            "Is a directory (os error 21)");
  EXPECT_EQ(compute_all_checksums(dir.str()).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace reelwright::sfv
