#include "core/files/folder_listing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "core/platform/fresh_memory.h"
#include "core/platform/path_text.h"

namespace reelwright::files {
namespace {

// The names as read, each after its kind and size, in blocks that grow
// twofold up to a size where one more costs nothing beside its contents:
// until the listing ends its count is unknown, and a buffer grown by
// copying is a doubled buffer written for the first time, a fault a page.
class NameBlocks {
 public:
  static constexpr std::size_t kHeader = 1 + sizeof(std::uint32_t);

  void add(std::string_view name, platform::EntryKind kind) {
    const std::size_t record = kHeader + name.size();
    if (blocks_.empty() || room_ - used_.back() < record) {
      room_ = std::max(record, next_room_);
      next_room_ = std::min(2 * next_room_, kLargestBlock);
      blocks_.push_back(platform::mapped_bytes(room_));
      used_.push_back(0);
    }
    char* at = blocks_.back().get() + used_.back();
    at[0] = static_cast<char>(kind);
    const auto size = static_cast<std::uint32_t>(name.size());
    std::memcpy(at + 1, &size, sizeof size);
    std::memcpy(at + kHeader, name.data(), name.size());
    used_.back() += record;
    ++count_;
  }

  [[nodiscard]] std::size_t count() const { return count_; }

  // The entry of the record at `at`.
  [[nodiscard]] static FolderListing::Entry entry_at(const char* at) {
    std::uint32_t size;
    std::memcpy(&size, at + 1, sizeof size);
    return {at + kHeader, size, static_cast<platform::EntryKind>(at[0])};
  }

  // Calls `visit(record)` for every record in the order added.
  template <typename Visit>
  void each(Visit&& visit) const {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const char* at = blocks_[b].get();
      const char* const end = at + used_[b];
      while (at < end) {
        visit(at);
        at += kHeader + entry_at(at).size;
      }
    }
  }

  std::vector<platform::MappedBytes> take() && { return std::move(blocks_); }

 private:
  static constexpr std::size_t kFirstBlock = std::size_t{16} << 10;
  // A huge page (mapped_bytes maps blocks this large in them).
  static constexpr std::size_t kLargestBlock = std::size_t{2} << 20;

  std::vector<platform::MappedBytes> blocks_;
  std::vector<std::size_t> used_;  // of each block
  std::size_t room_ = 0;           // of the last block
  std::size_t next_room_ = kFirstBlock;
  std::size_t count_ = 0;
};

struct SortKey {
  // The sixteen bytes after the names' common beginning, big-endian, so the
  // numbers order as the bytes do; 0 past the end.
  std::uint64_t high, low;
  const char* record;
};

// Orders `keys` by (high, low), equal keys kept in their order: a radix
// sort a byte at a time from the last, each pass a counting pass. A byte
// alike in every key orders nothing and is passed over, and in a folder of
// similar names most are ("S01E", ".mkv"), so a large folder costs a few
// passes over its keys rather than some forty compares a key. `spare` is
// room for as many keys.
void radix_sort(SortKey* keys, SortKey* spare, std::size_t count) {
  // counts[w][b][v]: the keys whose byte b (from the first) of word w is v.
  std::array<std::array<std::array<std::uint32_t, 256>, 8>, 2> counts{};
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t high = keys[k].high, low = keys[k].low;
#pragma GCC unroll 8
    for (unsigned b = 0; b < 8; ++b) {
      ++counts[0][b][(high >> (56 - 8 * b)) & 0xFF];
      ++counts[1][b][(low >> (56 - 8 * b)) & 0xFF];
    }
  }
  SortKey* from = keys;
  SortKey* to = spare;
  // One counting pass a byte, the last first.
  const auto pass = [&](auto word_of, std::array<std::uint32_t, 256>& starts, unsigned shift) {
    if (starts[(word_of(from[0]) >> shift) & 0xFF] == count) return;
    std::uint32_t sum = 0;
    for (std::uint32_t& n : starts) sum += std::exchange(n, sum);
    for (std::size_t k = 0; k < count; ++k)
      to[starts[(word_of(from[k]) >> shift) & 0xFF]++] = from[k];
    std::swap(from, to);
  };
  for (unsigned b = 8; b-- > 0;)
    pass([](const SortKey& key) { return key.low; }, counts[1][b], 56 - 8 * b);
  for (unsigned b = 8; b-- > 0;)
    pass([](const SortKey& key) { return key.high; }, counts[0][b], 56 - 8 * b);
  if (from != keys) std::copy(from, from + count, keys);
}

// The entries in the order of their names' bytes. A large folder's names
// share long beginnings ("Show.Name.1"): each is sorted by the sixteen bytes
// after what all have in common, and only names alike in those are compared
// whole.
void sort_by_name(const NameBlocks& names, std::vector<FolderListing::Entry>& entries) {
  std::string_view first;
  std::size_t common = 0;
  names.each([&](const char* record) {
    const std::string_view p = NameBlocks::entry_at(record).name();
    if (first.data() == nullptr) {
      first = p;
      common = p.size();
      return;
    }
    std::size_t i = 0;
    const std::size_t n = std::min(common, p.size());
    while (i < n && p[i] == first[i]) ++i;
    common = i;
  });
  const auto word = [](std::string_view p, std::size_t from) {
    std::uint64_t bytes = 0;
    if (from + 8 <= p.size()) {
      std::memcpy(&bytes, p.data() + from, 8);
      if constexpr (std::endian::native == std::endian::little) bytes = std::byteswap(bytes);
      return bytes;
    }
    for (std::size_t at = from; at < from + 8; ++at)
      bytes = (bytes << 8) | (at < p.size() ? static_cast<unsigned char>(p[at]) : 0u);
    return bytes;
  };
  const std::size_t count = names.count();
  // Not value-initialised: every key is written before it is read.
  std::unique_ptr<SortKey[]> keys(new SortKey[2 * count]);
  SortKey* at = keys.get();
  names.each([&](const char* record) {
    const std::string_view p = NameBlocks::entry_at(record).name();
    *at++ = {word(p, common), word(p, common + 8), record};
  });
  SortKey* const begin = keys.get();
  SortKey* const end = begin + count;
  const auto key_less = [](const SortKey& a, const SortKey& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  };
  // Below a few hundred keys the counting passes cost more than they save.
  if (count < 256) {
    std::sort(begin, end, key_less);
  } else {
    radix_sort(begin, /*spare=*/end, count);
  }
  // A name holds no NUL, so a 0 past the end sorts a shorter name first,
  // as the byte order does; names alike in all sixteen bytes are both longer
  // and are ordered by the rest.
  const auto rest_less = [&](const SortKey& a, const SortKey& b) {
    const std::string_view x = NameBlocks::entry_at(a.record).name();
    const std::string_view y = NameBlocks::entry_at(b.record).name();
    const std::size_t from = std::min({common + 16, x.size(), y.size()});
    return x.substr(from) < y.substr(from);
  };
  for (SortKey* run = begin; run != end;) {
    SortKey* after = run + 1;
    while (after != end && after->high == run->high && after->low == run->low) ++after;
    if (after - run > 1) std::sort(run, after, rest_less);
    run = after;
  }
  for (const SortKey* key = begin; key != end; ++key)
    entries.push_back(NameBlocks::entry_at(key->record));
}

}  // namespace

bool is_hidden_name(std::string_view name) {
  return name.starts_with('.') && platform::is_valid_utf8(name);
}

std::optional<FolderListing> list_folder(std::string_view path, const ListOptions& options,
                                         EnteredFolders& entered) {
  NameBlocks names;
  FolderListing listing;
  {
    auto reader = platform::FolderReader::open(path, options.follow_links);
    if (!reader || !entered.enter(reader->id())) return std::nullopt;
    listing.id_ = reader->id();
    for (;;) {
      const auto entry = reader->next();
      // Reading stops at the first error the listing reports.
      if (!entry || !*entry) break;
      if (is_hidden_name((*entry)->name)) continue;
      names.add((*entry)->name, (*entry)->kind);
      listing.name_bytes_ += (*entry)->name.size();
    }
  }
  // The count is known now: the entries take one allocation of their size.
  const std::size_t layout =
      sizeof(FolderListing::Entry) + (options.by_name ? 2 * sizeof(SortKey) : 0);
  if (options.heap != nullptr)
    options.heap->warm_for(names.count() * (layout + options.room_per_entry));
  platform::reserve_mapped(listing.entries_, names.count());
  if (options.by_name) {
    sort_by_name(names, listing.entries_);
  } else {
    names.each(
        [&](const char* record) { listing.entries_.push_back(NameBlocks::entry_at(record)); });
  }
  listing.blocks_ = std::move(names).take();
  return listing;
}

}  // namespace reelwright::files
