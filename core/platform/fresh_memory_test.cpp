#include "core/platform/fresh_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace reelwright::platform {
namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

TEST(FreshMemory, MappedPagesTakeNoFaultWhenWrittenAndKeepWhatTheyHeld) {
  constexpr std::size_t kSize = 8 << 20;
  void* region = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(region);
  // Some pages already written: mapping the rest leaves them as they are.
  std::memset(bytes, 0xAB, 3 * 4096 + 17);
  // An unaligned range: only its whole pages.
  map_for_writing(bytes + 5, kSize - 10);
  const long before = minor_faults();
  for (std::size_t at = 0; at < kSize; at += 4096) bytes[at] |= 1;
  const long faults = minor_faults() - before;
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[3 * 4096 + 16], 0xAB);
  EXPECT_EQ(bytes[3 * 4096 + 17], 0);
  EXPECT_EQ(bytes[4 * 4096], 1);
  // Of 2,048 pages, the last (cut off by the range) at most, and none else.
#ifdef MADV_POPULATE_WRITE
  EXPECT_LE(faults, 2) << "the system may not map ahead";
#endif
  munmap(region, kSize);
  // Nothing to map, or less than a page: no call goes wrong.
  map_for_writing(nullptr, 0);
  char small[100];
  map_for_writing(small, sizeof small);
}

TEST(FreshMemory, MappedAheadFollowsTheTextAsItGrowsAndMoves) {
  MappedAhead ahead(1 << 16);
  std::string text;
  text.reserve(1 << 20);
  std::string expected;
  for (int i = 0; i < 200'000; ++i) {
    ahead.before_writing(text);
    // Past its room now and then: the text moves, and is followed.
    const std::string row = "row " + std::to_string(i) + ",";
    text += row;
    expected += row;
  }
  EXPECT_EQ(text, expected);
}

TEST(FreshMemory, AWarmedHeapServesSmallAllocationsFromMappedPages) {
  keep_freed_memory();
  constexpr std::size_t kSize = 8 << 20;
  // 64-byte blocks, as a listing's texts are; the list's own pages are
  // written before the count.
  std::vector<char*> blocks(kSize / 80);
  warm_heap(kSize + (1 << 20));
  const long before = minor_faults();
  for (char*& block : blocks) {
    block = static_cast<char*>(std::malloc(64));
    block[0] = 1;
  }
  const long faults = minor_faults() - before;
  for (char* block : blocks) std::free(block);
    // 2,048 pages written (2,047 faults without the warming): the warmed room
    // takes them, bar a few.
#ifdef MADV_POPULATE_WRITE
  EXPECT_LE(faults, 64) << "the system may not map ahead";
#endif
  // More than it keeps: capped, and nothing goes wrong.
  warm_heap(std::size_t{1} << 30);
  warm_heap(0);
}

}  // namespace
}  // namespace reelwright::platform
