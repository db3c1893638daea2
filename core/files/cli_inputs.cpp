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
  CliFiles files;
  // Only the folders being walked above are refused (a link leading back
  // up); two links to one folder elsewhere are walked under both paths.
  EnteredFolders walking;
  platform::HeapWarmth heap;
};

void walk_folder(const std::string& path, Walk& walk);

// `kind` is what a listing said of the path (unknown for an input). Only a
// link, or an entry of unknown kind, is examined: the listing's kind answers
// for the rest.
void collect(const std::string& path, platform::EntryKind kind, Walk& walk) {
  using platform::EntryKind;
  if (kind == EntryKind::symlink || kind == EntryKind::unknown) {
    const auto info = platform::metadata(path);
    if (!info) return;
    kind = info->is_directory() ? EntryKind::directory : EntryKind::regular;
  }
  // Whatever is not a folder counts as a file, as the inputs' rule says.
  if (kind != EntryKind::directory) {
    walk.files.add(path);
    return;
  }
  walk_folder(path, walk);
}

void walk_folder(const std::string& path, Walk& walk) {
  // Joined as a path join does: no separator added after one already there.
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // Heap room for the listing's layout and each file's place in the list of
  // files: a large folder would otherwise fault them in a page at a time.
  // (The new names the run gives them later take the room the listings
  // leave.)
  const std::optional<FolderListing> listing = list_folder(path,
                                                           {.follow_links = true,
                                                            .by_name = true,
                                                            .heap = &walk.heap,
                                                            .room_per_entry = sizeof(std::size_t)},
                                                           walk.walking);
  if (!listing) return;
  const std::vector<FolderListing::Entry>& entries = listing->entries();
  const std::size_t count = entries.size();
  walk.files.reserve(count, count * prefix.size() + listing->name_bytes());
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
    const FolderListing::Entry& entry = entries[k];
    // The listing's kind answers for all but a link, a folder or an entry
    // of unknown kind; those are collected by their whole path.
    using platform::EntryKind;
    if (entry.kind != EntryKind::directory && entry.kind != EntryKind::symlink &&
        entry.kind != EntryKind::unknown) {
      walk.files.add(prefix, entry.name());
      continue;
    }
    std::string file;
    file.reserve(prefix.size() + entry.size);
    file.append(prefix).append(entry.name());
    collect(file, entry.kind, walk);
  }
  walk.walking.leave(listing->id());
}

}  // namespace

bool path_order_less(std::string_view a, std::string_view b) { return compare_paths(a, b) < 0; }

bool path_order_equal(std::string_view a, std::string_view b) {
  return a == b || compare_paths(a, b) == 0;
}

CliFiles::CliFiles(std::span<const std::string> paths) {
  std::size_t bytes = 0;
  for (const std::string& path : paths) bytes += path.size();
  reserve(paths.size(), bytes);
  for (const std::string& path : paths) add(path);
}

std::vector<std::string> CliFiles::paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t k = 0; k < size(); ++k) out.emplace_back((*this)[k]);
  return out;
}

void CliFiles::add(std::string_view folder, std::string_view name) {
  // Grown twofold, as push_back would, when not reserved ahead.
  if (text_.capacity() - text_.size() < folder.size() + name.size())
    platform::reserve_mapped(text_, folder.size() + name.size());
  if (ends_.size() == ends_.capacity()) platform::reserve_mapped(ends_, 1);
  text_.append(folder).append(name);
  ends_.push_back(text_.size());
}

void CliFiles::reserve(std::size_t count, std::size_t bytes) {
  platform::reserve_mapped(text_, bytes);
  platform::reserve_mapped(ends_, count);
}

CliFiles expand_cli_inputs(const std::vector<std::string>& inputs) {
  Walk walk;
  for (const std::string& input : inputs) collect(input, platform::EntryKind::unknown, walk);
  CliFiles& files = walk.files;
  // Each walk yields its files in path order already, each path once (all
  // begin with the input's text and differ in their names): one input, the
  // usual case, needs neither the sort nor the look for equal paths.
  if (inputs.size() < 2) return std::move(files);
  std::vector<std::size_t> order(files.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  const auto less = [&](std::size_t a, std::size_t b) {
    return path_order_less(files[a], files[b]);
  };
  if (!std::is_sorted(order.begin(), order.end(), less))
    std::stable_sort(order.begin(), order.end(), less);
  // The first of each run of equal paths.
  CliFiles out;
  for (const std::size_t k : order)
    if (out.empty() || !path_order_equal(out[out.size() - 1], files[k])) out.add(files[k]);
  return out;
}

}  // namespace reelwright::files
