#include "core/platform/fresh_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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
