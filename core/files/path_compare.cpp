#include "core/files/path_compare.h"

#include <algorithm>
#include <cstddef>

#include "core/platform/directory.h"
#include "core/platform/file_identity.h"
#include "core/platform/path_text.h"

namespace reelwright::files {

namespace {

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
  auto folder = platform::FolderReader::open(folder_of(path), true);
  if (!folder) return true;
  for (;;) {
    const auto entry = folder->next();
    if (!entry || !*entry) return false;
    if ((*entry)->name == *name) return true;
  }
}

bool same_folder(std::string_view a, std::string_view b) {
  const auto fa = platform::metadata(folder_of(a));
  const auto fb = platform::metadata(folder_of(b));
  return fa && fb && fa->id == fb->id;
}

}  // namespace

EntryMatch match_entries(std::string_view a, std::string_view b) {
  const auto ia = platform::link_metadata(a);
  if (!ia) return EntryMatch::Distinct;
  const auto ib = platform::link_metadata(b);
  if (!ib) return EntryMatch::Distinct;
  if (ia->id != ib->id) return EntryMatch::Distinct;
  // A file with one name (and any folder) has one entry: both spellings are it.
  if (ia->links <= 1 || ia->is_directory()) return EntryMatch::SameEntry;
  // Several names. One name reached through two spellings of its folder is
  // one entry; otherwise two spellings are two names only when the disk
  // holds both as spelled. Listing folders costs, but only hard links get here.
  if (platform::path_file_name(a) == platform::path_file_name(b) && same_folder(a, b))
    return EntryMatch::SameEntry;
  if (listed_as_spelled(a) && listed_as_spelled(b)) return EntryMatch::OtherName;
  return EntryMatch::SameEntry;
}

bool same_path(std::string_view a, std::string_view b) {
  platform::PathComponents ca(a), cb(b);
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
  // The root and a leading "." are the only components that can be "/" or
  // ".", so these prefixes can't be mistaken for the start of a plain
  // relative path.
  std::string key;
  key.reserve(path.size() + 1);
  platform::PathComponents parts(path);
  std::string_view part;
  bool first = true;
  while (parts.next(part)) {
    if (first && (part == "/" || part == ".")) {
      key = part == "/" ? "/" : "./";
      continue;
    }
    if (!first) key += '/';
    key += part;
    first = false;
  }
  return key;
}

}  // namespace reelwright::files
