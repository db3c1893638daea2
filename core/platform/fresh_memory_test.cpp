#include "core/platform/fresh_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// Whether this system maps pages ahead when asked (Linux 5.14 and later do):
// where it cannot, every page faults on first touch and fault counts show
// nothing about the code.
bool system_maps_ahead() {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool ok = madvise(p, page, MADV_POPULATE_WRITE) == 0;
  munmap(p, page);
  return ok;
#else
  return false;
#endif
}

// Whether the allocator is the C library's, which takes the settings
// keep_freed_memory() gives (a sanitizer's or another allocator ignores them).
bool allocator_keeps_freed_memory() { return ::mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1; }

// The text's pages from `from` to `to` written, one byte a page.
void write_pages(std::string& text, std::size_t from, std::size_t to) {
  text.resize(to, 'x');
  for (std::size_t at = from; at < to; at += 4096) text[at] = 'y';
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
  if (system_maps_ahead()) {
    EXPECT_LE(faults, 2);
  }
  munmap(region, kSize);
  // Nothing to map, or less than a page: no call goes wrong.
  map_for_writing(nullptr, 0);
  char small[100];
  map_for_writing(small, sizeof small);
}

TEST(FreshMemory, PagesGivenBackReadAsZerosAndTheBytesAroundThemKeepWhatTheyHeld) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kSize = 8 * kPage;
  void* region = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(region);
  std::memset(bytes, 0xAB, kSize);
  // An unaligned range: only the four whole pages inside it go.
  give_back_pages(bytes + 5, 5 * kPage);
  EXPECT_EQ(bytes[kPage - 1], 0xAB);
  EXPECT_EQ(bytes[kPage], 0);
  EXPECT_EQ(bytes[5 * kPage - 1], 0);
  EXPECT_EQ(bytes[5 * kPage], 0xAB);
  // Still the caller's memory.
  bytes[2 * kPage] = 1;
  EXPECT_EQ(bytes[2 * kPage], 1);
  munmap(region, kSize);
  // Less than a page: nothing goes.
  unsigned char small[100];
  std::memset(small, 7, sizeof small);
  give_back_pages(small, sizeof small);
  EXPECT_EQ(small[50], 7);
}

TEST(FreshMemory, ReservedRoomKeepsWhatItHeldAndGrowsTwofold) {
  std::vector<std::string> items = {"a", std::string(100, 'b')};
  reserve_mapped(items, 1);
  EXPECT_EQ(items.capacity(), 4u);
  reserve_mapped(items, 2);  // room already there: nothing moves
  EXPECT_EQ(items.capacity(), 4u);
  reserve_mapped(items, 1000);
  EXPECT_EQ(items.capacity(), 1002u);
  EXPECT_EQ(items, (std::vector<std::string>{"a", std::string(100, 'b')}));
  std::string text = "kept";
  reserve_mapped(text, std::size_t{1} << 20);
  EXPECT_GE(text.capacity(), (std::size_t{1} << 20) + 4);
  EXPECT_EQ(text, "kept");
}

TEST(FreshMemory, MappedBytesOfEverySizeHoldWhatIsWrittenUntilReleased) {
  // Below, at and past a huge page, where the blocks are mapped on their own
  // and handed back by unmapping.
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t sizes[] = {1, 4096, kHuge - 1, kHuge, kHuge + 1, 5 * kHuge / 2};
  std::vector<MappedBytes> blocks;
  for (const std::size_t size : sizes) {
    blocks.push_back(mapped_bytes(size));
    std::memset(blocks.back().get(), static_cast<int>(size & 0xFF), size);
  }
  std::size_t k = 0;
  for (const std::size_t size : sizes) {
    const char* bytes = blocks[k++].get();
    const auto fill = static_cast<char>(size & 0xFF);
    EXPECT_EQ(bytes[0], fill) << size;
    EXPECT_EQ(bytes[size - 1], fill) << size;
    EXPECT_EQ(std::count(bytes, bytes + size, fill), static_cast<std::ptrdiff_t>(size)) << size;
  }
  blocks.clear();
}

TEST(FreshMemory, MappedAheadMapsTheRoomAheadOfWhereverTheTextIs) {
  if (!system_maps_ahead()) GTEST_SKIP() << "the system does not map pages ahead";
  constexpr std::size_t kStretch = 1 << 20, kRoom = 16 << 20, kRow = 64 << 10;
  MappedAhead ahead(kStretch);
  std::string text;
  text.reserve(kRoom);  // fresh pages of its own, mapped on first touch
  // Grown a row at a time, 4 MB in all: each stretch is mapped before the
  // rows reach it. Without the mapping each of the 1,024 pages faults when
  // written. (Mapping counts as faults too: only the writing is counted.)
  const auto grow = [&](std::size_t by) {
    long faults = 0;
    for (const std::size_t end = text.size() + by; text.size() < end;) {
      ahead.before_writing(text);
      const long before = minor_faults();
      write_pages(text, text.size(), text.size() + kRow);
      faults += minor_faults() - before;
    }
    return faults;
  };
  EXPECT_LE(grow(4 << 20), 16);
  // Moved into fresh room of another place, as a text outgrowing its room
  // is: the room ahead there is mapped, not the old room's.
  std::string moved;
  moved.reserve(kRoom);
  moved = text;
  text.swap(moved);
  moved = std::string();
  EXPECT_LE(grow(4 << 20), 16);
  EXPECT_EQ(text.size(), std::size_t{8} << 20);
  EXPECT_EQ(text.find_first_not_of("xy"), std::string::npos);
}

TEST(FreshMemory, AWarmedHeapServesSmallAllocationsFromMappedPages) {
  keep_freed_memory();
  const bool counts = system_maps_ahead() && allocator_keeps_freed_memory();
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
  if (counts) {
    EXPECT_LE(faults, 64);
  }
  // More than it keeps: capped, and nothing goes wrong.
  warm_heap(std::size_t{1} << 30);
  EXPECT_FALSE(warm_heap(0));  // not worth the calls
}

}  // namespace
}  // namespace reelwright::platform
