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

void map_for_writing(void* begin, std::size_t size) {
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

std::unique_ptr<char[]> mapped_bytes(std::size_t size) {
  // Not made_unique: that would write every byte.
  std::unique_ptr<char[]> bytes(new char[size]);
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
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, kBlock);
    void* block = std::malloc(n);
    if (block == nullptr) break;
    map_for_writing(block, n);
    blocks.push_back(block);
    left -= n;
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  return true;
}

void MappedAhead::before_writing(std::string& text) {
  if (text.data() != data_) {
    // Moved (or first seen): what it holds is written, its room is not.
    data_ = text.data();
    mapped_ = text.size();
  }
  if (text.size() + stretch_ / 4 < mapped_ || mapped_ >= text.capacity()) return;
  const std::size_t end = std::min(text.capacity(), mapped_ + stretch_);
  map_for_writing(text.data() + mapped_, end - mapped_);
  mapped_ = end;
}

}  // namespace reelwright::platform
