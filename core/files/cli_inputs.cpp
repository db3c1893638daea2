#include "core/files/cli_inputs.h"

#include <algorithm>
#include <utility>

#include "core/files/folder_listing.h"
#include "core/platform/file_identity.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/path_text.h"

namespace reelwright::files {
namespace {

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
  auto ca = start == 0 ? platform::PathComponents(a)
                       : platform::PathComponents::after_separator(a.substr(start));
  auto cb = start == 0 ? platform::PathComponents(b)
                       : platform::PathComponents::after_separator(b.substr(start));
  std::string_view x, y;
  while (true) {
    const bool has_a = ca.next(x);
    const bool has_b = cb.next(y);
    if (!has_a || !has_b) return has_a == has_b ? 0 : (has_a ? 1 : -1);
    // string_view compares as unsigned bytes, so "Z" sorts before "a".
    if (const int c = x.compare(y); c != 0) return c;
  }
}

// What a walk gathers and keeps as it goes.
struct Walk {
  std::vector<std::string> files;
  // Only the folders being walked above are refused (a link leading back
  // up); two links to one folder elsewhere are walked under both paths.
  EnteredFolders walking;
  platform::HeapWarmth heap;
};

void walk_folder(const std::string& path, Walk& walk);

// `kind` is what a listing said of the path (unknown for an input). Only a
// link, or an entry of unknown kind, is examined: the listing's kind answers
// for the rest.
void collect(std::string&& path, platform::EntryKind kind, Walk& walk) {
  using platform::EntryKind;
  if (kind == EntryKind::symlink || kind == EntryKind::unknown) {
    const auto info = platform::metadata(path);
    if (!info) return;
    kind = info->is_directory() ? EntryKind::directory : EntryKind::regular;
  }
  // Whatever is not a folder counts as a file, as the inputs' rule says.
  if (kind != EntryKind::directory) {
    walk.files.push_back(std::move(path));
    return;
  }
  walk_folder(path, walk);
}

void walk_folder(const std::string& path, Walk& walk) {
  // Joined as a path join does: no separator added after one already there.
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // Heap room for the listing's layout and each file's path and its place in
  // the list of files: a large folder would otherwise fault them in a page
  // at a time. (The new names the run gives them later take the room the
  // listings leave.)
  const std::optional<FolderListing> listing =
      list_folder(path,
                  {.follow_links = true,
                   .by_name = true,
                   .heap = &walk.heap,
                   .room_per_entry = sizeof(std::string) + prefix.size() + 64},
                  walk.walking);
  if (!listing) return;
  const std::vector<FolderListing::Entry>& entries = listing->entries();
  const std::size_t count = entries.size();
  platform::reserve_mapped(walk.files, count);
  // The paths are made in their order, so the passes over them that follow
  // read memory front to back rather than in the listing's order. The names
  // are thus read out of their stored order: each is asked for some way
  // ahead, so the reads overlap rather than wait on memory one by one.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) {
      const FolderListing::Entry& soon = entries[k + kAhead];
      platform::read_soon(soon.data);
      platform::read_soon(soon.data + soon.size - 1);
    }
    const std::string_view name = entries[k].name();
    std::string file;
    file.reserve(prefix.size() + name.size());
    file.append(prefix).append(name);
    collect(std::move(file), entries[k].kind, walk);
  }
  walk.walking.leave(listing->id());
}

}  // namespace

bool path_order_less(std::string_view a, std::string_view b) { return compare_paths(a, b) < 0; }

bool path_order_equal(std::string_view a, std::string_view b) {
  return a == b || compare_paths(a, b) == 0;
}

std::vector<std::string> expand_cli_inputs(const std::vector<std::string>& inputs) {
  Walk walk;
  for (const std::string& input : inputs)
    collect(std::string(input), platform::EntryKind::unknown, walk);
  std::vector<std::string>& files = walk.files;
  // Each walk yields its files in path order already, each path once (all
  // begin with the input's text and differ in their names): one input, the
  // usual case, needs neither the sort nor the look for equal paths.
  if (inputs.size() < 2) return std::move(files);
  if (!std::is_sorted(files.begin(), files.end(), path_order_less))
    std::stable_sort(files.begin(), files.end(), path_order_less);
  files.erase(std::unique(files.begin(), files.end(), path_order_equal), files.end());
  return std::move(files);
}

}  // namespace reelwright::files
