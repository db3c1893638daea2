#include "core/cli/cli_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/platform/fresh_memory.h"
#include "core/platform/path_text.h"

namespace reelwright::cli {
namespace {

// Walks the components of a native path: "/" for a root, then each name. A
// "." counts only where it begins a relative path.
class Components {
 public:
  // `first`: nothing of the path comes before `path`.
  Components(std::string_view path, bool first) : path_(path), first_(first) {}

  // False at the end.
  bool next(std::string_view& out) {
    if (first_ && !path_.empty() && path_[0] == '/') {
      first_ = false;
      out = "/";
      at_ = 1;
      return true;
    }
    while (at_ < path_.size()) {
      while (at_ < path_.size() && path_[at_] == '/') ++at_;
      if (at_ >= path_.size()) break;
      std::size_t end = path_.find('/', at_);
      if (end == std::string_view::npos) end = path_.size();
      const std::string_view name = path_.substr(at_, end - at_);
      at_ = end;
      const bool leading = first_;
      first_ = false;
      if (name == "." && !leading) continue;
      out = name;
      return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t at_ = 0;
  bool first_;
};

int compare_paths(std::string_view a, std::string_view b) {
  // Sorting compares mostly paths of one folder: skip their common bytes up
  // to the last separator among them, whose components are alike on both
  // sides, and compare components only from there.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return 0;
  std::size_t start = 0;
  if (i > 0) {
    const std::size_t slash = a.rfind('/', i - 1);
    if (slash != std::string_view::npos) start = slash + 1;
  }
  // A separator in the common bytes means a component came before it (a
  // root or a name), so what follows is not the path's first component.
  Components ca(a.substr(start), start == 0), cb(b.substr(start), start == 0);
  std::string_view x, y;
  while (true) {
    const bool has_a = ca.next(x);
    const bool has_b = cb.next(y);
    if (!has_a || !has_b) return has_a == has_b ? 0 : (has_a ? 1 : -1);
    // string_view compares as unsigned bytes, so "Z" sorts before "a".
    if (const int c = x.compare(y); c != 0) return c;
  }
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

bool is_hidden(std::string_view name) {
  return !name.empty() && name[0] == '.' && platform::is_valid_utf8(name);
}

void walk_folder(const std::string& path, std::vector<std::string>& files,
                 std::vector<FolderId>& walking);

struct SortKey {
  // The sixteen bytes after the names' common beginning, big-endian, so the
  // numbers order as the bytes do; 0 past the end.
  std::uint64_t high, low;
  std::uint32_t index;  // of the entry
};

// One folder's entries in the order of their names' bytes, which is the
// order of their paths: all begin with the folder's. A large folder's names
// share long beginnings ("Show.Name.1"): each is sorted by the sixteen bytes
// after what all have in common, read as two numbers, and only names alike
// in those are compared whole; and small keys move, not the entries.
std::vector<SortKey> byte_order(const FolderListing& listing) {
  const auto& entries = listing.entries;
  if (entries.empty()) return {};
  const std::string_view first = listing.name(entries.front());
  std::size_t common = first.size();
  for (const FolderListing::Entry& e : entries) {
    const std::string_view p = listing.name(e);
    std::size_t i = 0;
    const std::size_t n = std::min(common, p.size());
    while (i < n && p[i] == first[i]) ++i;
    common = i;
  }
  const auto word = [](std::string_view p, std::size_t from) {
    std::uint64_t bytes = 0;
    for (std::size_t at = from; at < from + 8; ++at)
      bytes = (bytes << 8) | (at < p.size() ? static_cast<unsigned char>(p[at]) : 0u);
    return bytes;
  };
  std::vector<SortKey> keys(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::string_view p = listing.name(entries[k]);
    keys[k] = {word(p, common), word(p, common + 8), static_cast<std::uint32_t>(k)};
  }
  // A name holds no NUL, so a 0 past the end sorts a shorter name first,
  // as the byte order does; names alike in all sixteen bytes are both longer.
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const std::string_view x = listing.name(entries[a.index]);
    const std::string_view y = listing.name(entries[b.index]);
    const std::size_t from = std::min({common + 16, x.size(), y.size()});
    return x.substr(from) < y.substr(from);
  });
  return keys;
}

// `type` is what a listing said of the path (DT_UNKNOWN for an input). Only a
// link, or an entry of unknown kind, is examined: the listing's kind answers
// for the rest.
void collect(std::string&& path, unsigned char type, std::vector<std::string>& files,
             std::vector<FolderId>& walking) {
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
  }
  // Whatever is not a folder counts as a file, as the inputs' rule says.
  if (type != DT_DIR) {
    files.push_back(std::move(path));
    return;
  }
  walk_folder(path, files, walking);
}

void walk_folder(const std::string& path, std::vector<std::string>& files,
                 std::vector<FolderId>& walking) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return;
  }
  // Links can lead back to a folder being walked; entering it again would
  // never end.
  const FolderId id{info.st_dev, info.st_ino};
  if (std::find(walking.begin(), walking.end(), id) != walking.end()) {
    ::close(fd);
    return;
  }
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  const FolderListing entries = list_visible_entries(listing);
  ::closedir(listing);
  const std::vector<SortKey> order = byte_order(entries);
  // Joined as a path join does: no separator added after one already there.
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // Room for the folder's files, mapped in one call, and heap room for their
  // paths: a large folder would otherwise fault them in a page at a time.
  const std::size_t count = order.size();
  if (files.capacity() - files.size() < count) {
    files.reserve(std::max(files.size() + count, 2 * files.size()));
    platform::map_for_writing(files.data() + files.size(),
                              (files.capacity() - files.size()) * sizeof(std::string));
  }
  platform::warm_heap(count * (prefix.size() + 64));
  walking.push_back(id);
  // The paths are made in their order, so the passes over them that follow
  // read memory front to back rather than in the listing's order. The names
  // are thus read out of their stored order: each is asked for some way
  // ahead, so the reads overlap rather than wait on memory one by one.
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(&entries.entries[order[k + kAhead].index]);
    if (k + kAhead / 2 < count) {
      const FolderListing::Entry& soon = entries.entries[order[k + kAhead / 2].index];
      __builtin_prefetch(entries.names.data() + soon.offset);
      __builtin_prefetch(entries.names.data() + soon.offset + soon.size - 1);
    }
    const FolderListing::Entry& entry = entries.entries[order[k].index];
    const std::string_view name = entries.name(entry);
    std::string file;
    file.reserve(prefix.size() + name.size());
    file.append(prefix).append(name);
    collect(std::move(file), entry.type, files, walking);
  }
  walking.pop_back();
}

// Grows `room` to hold `more` further items, doubling it, and maps the new
// room in one call: a large folder would otherwise fault it in a page at a
// time, which costs more than reading the folder.
template <class Room>
void make_room(Room& room, std::size_t more) {
  if (room.capacity() - room.size() >= more) return;
  const std::size_t had = room.size();
  room.reserve(std::max<std::size_t>(std::max<std::size_t>(64, 2 * room.capacity()), had + more));
  platform::map_for_writing(room.data() + had, (room.capacity() - had) * sizeof(room[0]));
}

}  // namespace

bool path_order_less(std::string_view a, std::string_view b) { return compare_paths(a, b) < 0; }

bool path_order_equal(std::string_view a, std::string_view b) {
  return a == b || compare_paths(a, b) == 0;
}

FolderListing list_visible_entries(DIR* listing) {
  FolderListing out;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || is_hidden(name)) continue;
    make_room(out.names, name.size());
    make_room(out.entries, 1);
    out.entries.push_back(
        {out.names.size(), static_cast<std::uint32_t>(name.size()), entry->d_type});
    out.names.append(name);
  }
  return out;
}

std::vector<std::string> expand_cli_inputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  std::vector<FolderId> walking;
  for (const std::string& input : inputs) collect(std::string(input), DT_UNKNOWN, files, walking);
  // Each walk yields its files in path order already, each path once (all
  // begin with the input's text and differ in their names): one input, the
  // usual case, needs neither the sort nor the look for equal paths.
  if (inputs.size() < 2) return files;
  if (!std::is_sorted(files.begin(), files.end(), path_order_less))
    std::stable_sort(files.begin(), files.end(), path_order_less);
  files.erase(std::unique(files.begin(), files.end(), path_order_equal), files.end());
  return files;
}

}  // namespace reelwright::cli
