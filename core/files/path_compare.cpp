#include "core/files/path_compare.h"

#include <dirent.h>

#include <algorithm>
#include <cstddef>

#include "core/platform/file_ops.h"
#include "core/platform/path_text.h"

namespace reelwright::files {

namespace {

// Walks the components of a path one at a time, without allocating.
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {
    if (!path_.empty() && path_.front() == '/') {
      rooted_ = true;
    } else if (path_ == "." || path_.starts_with("./")) {
      // A relative path that starts with "." keeps that component.
      leading_dot_ = true;
    }
  }

  bool rooted() const { return rooted_; }
  bool leading_dot() const { return leading_dot_; }

  // The next component that counts; false at the end.
  bool next(std::string_view& out) {
    while (at_ < path_.size()) {
      const std::size_t end = std::min(path_.find('/', at_), path_.size());
      const std::string_view part = path_.substr(at_, end - at_);
      at_ = end + 1;
      if (part.empty() || part == ".") continue;
      out = part;
      return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t at_ = 0;
  bool rooted_ = false;
  bool leading_dot_ = false;
};

std::string folder_of(std::string_view path) {
  const auto parent = platform::path_parent(path);
  return parent && !parent->empty() ? std::string(*parent) : std::string(".");
}

// Whether the folder of `path` lists its last name byte for byte. On a
// volume that ignores letter case a spelling that is no entry of its own
// still finds the entry, but only the entry's own spelling is listed.
bool listed_as_spelled(std::string_view path) {
  const auto name = platform::path_file_name(path);
  if (!name) return true;
  DIR* dir = ::opendir(folder_of(path).c_str());
  if (dir == nullptr) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name) == *name) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool same_folder(std::string_view a, std::string_view b) {
  const auto fa = platform::metadata(folder_of(a));
  const auto fb = platform::metadata(folder_of(b));
  return fa && fb && fa->device == fb->device && fa->inode == fb->inode;
}

}  // namespace

EntryMatch match_entries(std::string_view a, std::string_view b) {
  const auto ia = platform::link_metadata(std::string(a));
  if (!ia) return EntryMatch::Distinct;
  const auto ib = platform::link_metadata(std::string(b));
  if (!ib) return EntryMatch::Distinct;
  if (ia->device != ib->device || ia->inode != ib->inode) return EntryMatch::Distinct;
  // A file with one name (and any folder) has one entry: both spellings are it.
  if (ia->links <= 1 || ia->is_directory) return EntryMatch::SameEntry;
  // Several names. One name reached through two spellings of its folder is
  // one entry; otherwise two spellings are two names only when the disk
  // holds both as spelled. Listing folders costs, but only hard links get here.
  if (platform::path_file_name(a) == platform::path_file_name(b) && same_folder(a, b))
    return EntryMatch::SameEntry;
  if (listed_as_spelled(a) && listed_as_spelled(b)) return EntryMatch::OtherName;
  return EntryMatch::SameEntry;
}

bool same_path(std::string_view a, std::string_view b) {
  Components ca(a), cb(b);
  if (ca.rooted() != cb.rooted() || ca.leading_dot() != cb.leading_dot()) return false;
  for (;;) {
    std::string_view pa, pb;
    const bool more_a = ca.next(pa);
    const bool more_b = cb.next(pb);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (pa != pb) return false;
  }
}

std::string path_key(std::string_view path) {
  Components parts(path);
  // Components are never empty nor ".", so these prefixes can't be mistaken
  // for the start of a plain relative path.
  std::string key = parts.rooted() ? "/" : parts.leading_dot() ? "./" : "";
  key.reserve(path.size() + 1);
  std::string_view part;
  bool first = true;
  while (parts.next(part)) {
    if (!first) key += '/';
    key += part;
    first = false;
  }
  return key;
}

}  // namespace reelwright::files
