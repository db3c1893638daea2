#include "core/platform/fresh_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace reelwright::platform {

namespace {

// Where the system maps memory in huge pages on request, a run of fresh
// memory is mapped a huge page at a time: each first touch of a small page
// costs a fault (on a virtual machine, a trap to its host as well), so a few
// megabytes written once cost tens of milliseconds page by page and a
// twentieth of that in huge pages. Only for the huge pages lying wholly in
// [from, to): a page is taken in one size or the other when first touched.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

void ask_for_huge_pages(std::uintptr_t from, std::uintptr_t to) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t first = (from + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = to / kHugePage * kHugePage;
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)from;
  (void)to;
#endif
}

void map_pages(void* begin, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (from + page - 1) / page * page;
  const std::uintptr_t last = (from + size) / page * page;
  // A failure (an older system, no memory to spare now) leaves the pages to
  // be mapped on first touch.
  if (last > first)
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace

void map_for_writing(void* begin, std::size_t size) {
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  ask_for_huge_pages(from, from + size);
  map_pages(begin, size);
}

void give_back_pages(void* begin, std::size_t size) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (from + page - 1) / page * page;
  const std::uintptr_t last = (from + size) / page * page;
  // Only whole pages inside the range: the allocator's own words around it
  // are left alone.
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void MappedBytesRelease::operator()(char* bytes) const {
  if (mapped_size == 0) {
    delete[] bytes;
  } else {
    (void)::munmap(bytes, mapped_size);
  }
}

MappedBytes mapped_bytes(std::size_t size) {
  // A block of huge pages or more is mapped on its own, on huge-page
  // bounds, so that all of it can be taken in huge pages.
  if (size >= kHugePage) {
    const std::size_t mapped_size = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* region = ::mmap(nullptr, mapped_size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region != MAP_FAILED) {
      // The huge page bound inside, and the rest handed back.
      const auto start = reinterpret_cast<std::uintptr_t>(region);
      const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
      if (aligned > start) (void)::munmap(region, aligned - start);
      const std::uintptr_t tail = start + mapped_size + kHugePage - (aligned + mapped_size);
      if (tail > 0) (void)::munmap(reinterpret_cast<void*>(aligned + mapped_size), tail);
      auto* bytes = reinterpret_cast<char*>(aligned);
      map_for_writing(bytes, mapped_size);
      return MappedBytes(bytes, MappedBytesRelease{mapped_size});
    }
  }
  // Not made_unique: that would write every byte.
  MappedBytes bytes(new char[size], MappedBytesRelease{0});
  map_for_writing(bytes.get(), size);
  return bytes;
}

namespace {

constexpr std::size_t kKeptFree = std::size_t{32} << 20;
constexpr std::size_t kHeapBlock = std::size_t{4} << 20;
constexpr std::size_t kWarmLimit = std::size_t{24} << 20;
constexpr std::size_t kWarmLeast = std::size_t{64} << 10;

}  // namespace

void keep_freed_memory() {
  (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFree));
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlock));
}

std::string kept_freed_memory_tunables() {
  return "glibc.malloc.trim_threshold=" + std::to_string(kKeptFree) +
         ":glibc.malloc.mmap_threshold=" + std::to_string(kHeapBlock);
}

bool warm_heap(std::size_t size) {
  if (size < kWarmLeast) return false;
  size = std::min(size, kWarmLimit);
  // Blocks the allocator takes from the top of the heap one after another
  // (below the size it maps on their own), mapped, then handed back
  // together: they join the heap's free top, which it keeps.
  constexpr std::size_t kBlock = kHeapBlock / 2;
  std::vector<void*> blocks;
  blocks.reserve(size / kBlock + 1);
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, kBlock);
    void* block = std::malloc(n);
    if (block == nullptr) break;
    blocks.push_back(block);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    low = std::min(low, at);
    high = std::max(high, at + n);
    left -= n;
  }
  // Taken one after another from the heap's fresh top, the blocks lie end to
  // end (with the allocator's few bytes between): huge pages for the run of
  // them, asked for before any of it is touched.
  if (!blocks.empty() && high - low < size + size / 8) ask_for_huge_pages(low, high);
  for (std::size_t k = 0; k < blocks.size(); ++k)
    map_pages(blocks[k], std::min(kBlock, size - k * kBlock));
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  return true;
}

void MappedAhead::before_writing(std::string& text) {
  if (text.data() != data_) {
    // Moved (or first seen): what it holds is written, its room is not.
    data_ = text.data();
    mapped_ = text.size();
    const auto from = reinterpret_cast<std::uintptr_t>(text.data());
    ask_for_huge_pages(from + text.size(), from + text.capacity());
  }
  if (text.size() + stretch_ / 4 < mapped_ || mapped_ >= text.capacity()) return;
  const std::size_t end = std::min(text.capacity(), mapped_ + stretch_);
  map_for_writing(text.data() + mapped_, end - mapped_);
  mapped_ = end;
}

}  // namespace reelwright::platform
