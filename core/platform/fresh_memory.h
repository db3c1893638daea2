// Mapping fresh memory before it is written: a page the system maps on its
// first touch costs a fault of its own, and faults can cost many times what
// one call mapping a run of pages does, which a text of megabytes pays in
// thousands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace reelwright::platform {

// Maps the whole pages in [begin, begin + size) that are not mapped yet,
// leaving their contents as they are, in huge pages where the range holds
// whole ones untouched so far. Only a hint: where the system cannot, the
// pages are mapped on first touch as before.
void map_for_writing(void* begin, std::size_t size);

// Has the C library's allocator keep up to 32 MB free at the top of a heap,
// and take blocks below 4 MB from its heaps, rather than hand memory back
// after a burst of work and fault it in again page by page in the next. For
// the whole process: called once as it starts.
void keep_freed_memory();

// The same for a process started from this one, in the form the C library
// reads from its environment (GLIBC_TUNABLES).
std::string kept_freed_memory_tunables();

// Leaves about `size` bytes (24 MB at most) of room at the top of the
// calling thread's heap mapped in one call, so that the many small
// allocations that follow are served from pages already mapped; true when
// it did (a few pages are not worth the calls). Only a hint, and of use only
// once keep_freed_memory() has been called: the room is otherwise handed
// back at once.
bool warm_heap(std::size_t size);

// warm_heap at most once for one front door's run (a command-line run, one
// folder expansion of the window): the first time it knows the size of the
// burst of allocations ahead, from what it has measured (a folder's count
// and names). Warming again for each folder would pay the calls again for
// room the heap keeps anyway.
class HeapWarmth {
 public:
  void warm_for(std::size_t size) {
    if (!warmed_) warmed_ = warm_heap(size);
  }

 private:
  bool warmed_ = false;
};

// Room in `items` (a vector or a string) for `more` elements beyond its
// size, grown at least twofold as push_back would grow it. New room is
// mapped in one call before the elements already there are moved into it,
// so that neither the move nor the writes that follow fault it in a page at
// a time (a doubled buffer is fresh memory).
template <typename Items>
void reserve_mapped(Items& items, std::size_t more) {
  if (items.capacity() - items.size() >= more) return;
  Items fresh;
  fresh.reserve(std::max(items.size() + more, 2 * items.capacity()));
  map_for_writing(fresh.data(), fresh.capacity() * sizeof(*fresh.data()));
  fresh.insert(fresh.end(), std::make_move_iterator(items.begin()),
               std::make_move_iterator(items.end()));
  items = std::move(fresh);
}

// How mapped_bytes' memory is handed back.
struct MappedBytesRelease {
  std::size_t mapped_size = 0;  // 0: from the heap
  void operator()(char* bytes) const;
};
using MappedBytes = std::unique_ptr<char[], MappedBytesRelease>;

// `size` bytes of fresh memory, mapped in one call (in huge pages where the
// system gives them and the size is worth one), their contents undefined.
[[nodiscard]] MappedBytes mapped_bytes(std::size_t size);

// Hands the whole pages in [begin, begin + size) back to the system, for
// memory already read that will not be read again before it is freed: a
// large text read once from front to back need not stay resident beside
// what is made of it. They read as zeros afterwards (mapped afresh if
// written); the memory stays the caller's to free. Only a hint.
void give_back_pages(void* begin, std::size_t size);

// Asks for the memory at `at` to be fetched for reading, so that reads out
// of the order memory is laid out in overlap rather than wait one by one.
// Only a hint: never faults, whatever `at` is.
inline void read_soon(const void* at) { __builtin_prefetch(at); }

// Keeps the next stretch of a growing text's room mapped ahead of what is
// written: call `before_writing` as the text grows into room reserved for
// it. Room is mapped a stretch at a time, so room never written is never
// given memory beyond one stretch.
class MappedAhead {
 public:
  explicit MappedAhead(std::size_t stretch = std::size_t{1} << 20) : stretch_(stretch) {}
  void before_writing(std::string& text);

 private:
  const char* data_ = nullptr;
  std::size_t mapped_ = 0;  // the text's room mapped so far, from its start
  std::size_t stretch_;
};

}  // namespace reelwright::platform
