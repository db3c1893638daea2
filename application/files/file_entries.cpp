#include "application/files/file_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <unordered_set>
#include <utility>

#include "core/json/json_text.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/path_text.h"

namespace reelwright {
namespace {

// Appends `s` with the full Unicode lower-case mapping; names are nearly
// always ASCII, which skips ICU entirely.
void append_lower(std::string& out, std::string_view s) {
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const std::size_t at = out.size();
    out.append(s);
    for (std::size_t i = at; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return;
  }
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
}

std::string to_lower(std::string_view s) {
  std::string out;
  append_lower(out, s);
  return out;
}

struct Child {
  std::size_t at, size;  // the name's bytes in its folder's `names`
  unsigned char type;    // d_type; DT_UNKNOWN when the file system does not say
};

// One folder's entries, their names side by side in one text: a folder of
// 50,000 files is 50,000 names, not 50,000 allocations.
struct Listing {
  std::string names;
  std::vector<Child> children;
  std::string_view name(const Child& c) const { return {names.data() + c.at, c.size}; }
};

// One folder being walked: its path as it will be shown and the entries left.
struct Frame {
  std::string path;
  Listing listing;
  std::size_t next = 0;
};

// Folders already entered in this walk, by device and inode: a bind mount
// of an ancestor would otherwise be walked forever.
using Entered = std::set<std::pair<dev_t, ino_t>>;

// The entries of the open folder `fd` in the order the system lists them,
// or false when it cannot be read. Takes ownership of `fd`.
bool read_folder(int fd, Entered& entered, Listing& listing) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !entered.emplace(st.st_dev, st.st_ino).second) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.children.push_back({listing.names.size(), name.size(), e->d_type});
    listing.names += name;
  }
  ::closedir(dir);
  return true;
}

// The entry of a path text that is valid UTF-8, taking the text over: its
// pieces, cut at ASCII separators, are valid UTF-8 as they stand.
FileEntry entry_of_text(std::string text) {
  FileEntry entry;
  entry.path = std::move(text);
  const std::optional<std::string_view> file_name = platform::path_file_name(entry.path);
  if (!file_name) {
    entry.name = entry.path;
    return entry;
  }
  const platform::FileNameParts parts = platform::split_file_name(*file_name);
  entry.name.assign(parts.stem);
  if (parts.extension) entry.ext = to_lower(*parts.extension);
  return entry;
}

// Room for `more` elements beyond the size, growing as push_back would.
template <typename Container>
void make_room(Container& c, std::size_t more) {
  if (c.size() + more > c.capacity()) c.reserve(std::max(c.size() + more, 2 * c.capacity()));
}

class Collector {
 public:
  Collector(const Collector&) = delete;  // taken_ points into this one
  Collector& operator=(const Collector&) = delete;

  // `several`: whether more than one path is taken in, which can list one
  // file twice (a folder and a file in it). One folder's walk meets each
  // path once, and distinct paths that are valid UTF-8 are distinct texts,
  // so its paths are looked up only from the first that is not valid UTF-8:
  // two such paths, or one and a path spelling U+FFFD, can give one text.
  explicit Collector(bool several) : look_up_(several) {}

  void take(std::string path) {
    if (!platform::is_valid_utf8(path)) {
      path = platform::utf8_lossy(path);
      if (!look_up_) look_up_all();
    }
    entries_.push_back(entry_of_text(std::move(path)));
    if (look_up_ && !taken_.insert(entries_.size() - 1).second) entries_.pop_back();
  }

  void walk(const std::string& root) {
    Entered entered;
    std::vector<Frame> stack;
    // The input folder is entered even when it is a link to one.
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return;
    stack.push_back({root, {}, 0});
    if (!read_folder(root_fd, entered, stack.back().listing)) return;
    expect(stack.back().listing, root.size());

    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.listing.children.size()) {
        stack.pop_back();
        continue;
      }
      const std::string_view name = frame.listing.name(frame.listing.children[frame.next]);
      const unsigned char listed_type = frame.listing.children[frame.next++].type;
      if (skip_hidden_entries(name)) continue;
      std::string path = platform::path_join(frame.path, name);

      unsigned char type = listed_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
      }
      if (type == DT_REG) {
        take(std::move(path));
      } else if (type == DT_DIR) {
        // O_NOFOLLOW: a folder swapped for a link after listing is not entered.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        Frame sub{std::move(path), {}, 0};
        if (!read_folder(fd, entered, sub.listing)) continue;
        expect(sub.listing, sub.path.size());
        stack.push_back(std::move(sub));  // `frame` is not used past here
      }
    }
  }

  std::vector<FileEntry> sorted() && {
    // The keys side by side in one text: 50,000 names sort with one
    // allocation for their keys, not 50,000.
    std::size_t names = 0;
    for (const FileEntry& e : entries_) names += e.name.size();
    // The keys, their places, the order and the sort's own buffer.
    platform::warm_heap(names + entries_.size() * 40);
    std::string key_text;
    std::vector<std::pair<std::size_t, std::size_t>> keys;  // offset, size
    keys.reserve(entries_.size());
    key_text.reserve(names);
    for (const FileEntry& e : entries_) {
      const std::size_t at = key_text.size();
      append_lower(key_text, e.name);
      keys.emplace_back(at, key_text.size() - at);
    }
    const auto key = [&](std::size_t i) {
      return std::string_view(key_text.data() + keys[i].first, keys[i].second);
    };
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Texts compare as unsigned bytes, which is UTF-8 code point order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    // Put in order where they are, cycle by cycle: position i takes the entry
    // at order[i]; a placed position is marked by order[i] == i.
    for (std::size_t start = 0; start < order.size(); ++start) {
      if (order[start] == start) continue;
      FileEntry held = std::move(entries_[start]);
      std::size_t at = start;
      while (order[at] != start) {
        const std::size_t from = order[at];
        entries_[at] = std::move(entries_[from]);
        order[at] = at;
        at = from;
      }
      entries_[at] = std::move(held);
      order[at] = at;
    }
    return std::move(entries_);
  }

 private:
  // A folder's files are about to be taken.
  void expect(const Listing& listing, std::size_t folder_path) {
    const std::size_t files = listing.children.size();
    const std::size_t had = entries_.capacity();
    make_room(entries_, files);
    // Megabytes of fresh memory for a large folder, mapped in a few calls
    // rather than faulted in page by page: the entries' new room, and the
    // heap room for each file's path and name texts (about two names and a
    // folder path a file, beside the allocator's own bytes).
    if (entries_.capacity() != had)
      platform::map_for_writing(entries_.data() + entries_.size(),
                                (entries_.capacity() - entries_.size()) * sizeof(FileEntry));
    platform::warm_heap(2 * listing.names.size() + files * (folder_path + 64));
    if (look_up_ && taken_.size() + files > taken_.bucket_count() * taken_.max_load_factor())
      taken_.reserve(std::max(taken_.size() + files, 2 * taken_.size()));
  }

  // From now on every path is looked up, against every one taken so far;
  // those are distinct texts, as no lookup was needed for them.
  void look_up_all() {
    look_up_ = true;
    taken_.reserve(entries_.capacity());
    for (std::size_t i = 0; i < entries_.size(); ++i) taken_.insert(i);
  }

  // Positions in entries_, hashed and compared by their entry's path text:
  // each path text is taken once and held only by its entry.
  struct HashPath {
    const std::vector<FileEntry>* entries;
    std::size_t operator()(std::size_t i) const {
      return std::hash<std::string>{}((*entries)[i].path);
    }
  };
  struct SamePath {
    const std::vector<FileEntry>* entries;
    bool operator()(std::size_t a, std::size_t b) const {
      return (*entries)[a].path == (*entries)[b].path;
    }
  };

  bool look_up_;
  std::vector<FileEntry> entries_;
  std::unordered_set<std::size_t, HashPath, SamePath> taken_{0, HashPath{&entries_},
                                                             SamePath{&entries_}};
};

}  // namespace

void to_json(nlohmann::ordered_json& out, const FileEntry& entry) {
  out = nlohmann::ordered_json::object();
  out["path"] = entry.path;
  out["name"] = entry.name;
  out["ext"] = entry.ext;
}

void append_json(std::string& out, const FileEntry& entry) {
  out += "{\"path\":";
  json::append_string_text(out, entry.path);
  out += ",\"name\":";
  json::append_string_text(out, entry.name);
  out += ",\"ext\":";
  json::append_string_text(out, entry.ext);
  out += '}';
}

FileEntry file_entry_from_path(std::string_view path) {
  if (platform::is_valid_utf8(path)) return entry_of_text(std::string(path));
  FileEntry entry;
  entry.path = platform::utf8_lossy(path);
  const std::optional<std::string_view> file_name = platform::path_file_name(path);
  if (!file_name) {
    entry.name = entry.path;
    return entry;
  }
  const platform::FileNameParts parts = platform::split_file_name(*file_name);
  entry.name = platform::utf8_lossy(parts.stem);
  if (parts.extension) entry.ext = to_lower(platform::utf8_lossy(*parts.extension));
  return entry;
}

bool skip_hidden_entries(std::string_view name) {
  return name.starts_with('.') && platform::is_valid_utf8(name);
}

std::vector<FileEntry> collect_file_entries(const std::vector<std::string>& paths) {
  Collector collector(paths.size() > 1);
  for (const std::string& input : paths) {
    // The system would read such a path only up to its NUL, another file.
    if (input.find('\0') != std::string::npos) continue;
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      collector.walk(input);
    } else if (S_ISREG(st.st_mode)) {
      collector.take(std::string(input));
    }
  }
  return std::move(collector).sorted();
}

std::vector<FileEntry> expand_paths_job(std::vector<std::string> paths) {
  return collect_file_entries(paths);
}

}  // namespace reelwright
