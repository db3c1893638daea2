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
#include "core/platform/path_text.h"

namespace reelwright {
namespace {

// Full Unicode lower-case mapping; names are nearly always ASCII, which
// skips ICU entirely.
std::string to_lower(std::string_view s) {
  std::string out;
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

struct Child {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
};

// One folder being walked: its path as it will be shown and the entries left.
struct Frame {
  std::string path;
  std::vector<Child> children;
  std::size_t next = 0;
};

// Folders already entered in this walk, by device and inode: a bind mount
// of an ancestor would otherwise be walked forever.
using Entered = std::set<std::pair<dev_t, ino_t>>;

// The entries of the open folder `fd` in the order the system lists them,
// or false when it cannot be read. Takes ownership of `fd`.
bool read_folder(int fd, Entered& entered, std::vector<Child>& children) {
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
    children.push_back({std::string(name), e->d_type});
  }
  ::closedir(dir);
  return true;
}

class Collector {
 public:
  void take(std::string_view path) {
    std::string text = platform::utf8_lossy(path);
    if (!taken_.insert(text).second) return;
    entries_.push_back(file_entry_from_path(text));
  }

  void walk(const std::string& root) {
    Entered entered;
    std::vector<Frame> stack;
    // The input folder is entered even when it is a link to one.
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return;
    stack.push_back({root, {}, 0});
    if (!read_folder(root_fd, entered, stack.back().children)) return;

    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.children.size()) {
        stack.pop_back();
        continue;
      }
      const Child& child = frame.children[frame.next++];
      if (skip_hidden_entries(child.name)) continue;
      std::string path = platform::path_join(frame.path, child.name);

      unsigned char type = child.type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
      }
      if (type == DT_REG) {
        take(path);
      } else if (type == DT_DIR) {
        // O_NOFOLLOW: a folder swapped for a link after listing is not entered.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        Frame sub{std::move(path), {}, 0};
        if (!read_folder(fd, entered, sub.children)) continue;
        stack.push_back(std::move(sub));  // `frame` is not used past here
      }
    }
  }

  std::vector<FileEntry> sorted() && {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const FileEntry& e : entries_) keys.push_back(to_lower(e.name));
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares as unsigned bytes, which is UTF-8 code point order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<FileEntry> out;
    out.reserve(entries_.size());
    for (std::size_t i : order) out.push_back(std::move(entries_[i]));
    return out;
  }

 private:
  std::unordered_set<std::string> taken_;
  std::vector<FileEntry> entries_;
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
  Collector collector;
  for (const std::string& input : paths) {
    // The system would read such a path only up to its NUL, another file.
    if (input.find('\0') != std::string::npos) continue;
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      collector.walk(input);
    } else if (S_ISREG(st.st_mode)) {
      collector.take(input);
    }
  }
  return std::move(collector).sorted();
}

std::vector<FileEntry> expand_paths_job(std::vector<std::string> paths) {
  return collect_file_entries(paths);
}

}  // namespace reelwright
