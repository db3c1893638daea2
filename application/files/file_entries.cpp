#include "application/files/file_entries.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "core/files/folder_listing.h"
#include "core/json/json_text.h"
#include "core/platform/file_identity.h"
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

// One folder being walked: its path as it will be shown and the entries left.
struct Frame {
  std::string path;
  files::FolderListing listing;
  std::size_t next = 0;
};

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
    // Every folder once: a bind mount of an ancestor would otherwise be
    // walked forever.
    files::EnteredFolders entered;
    std::vector<Frame> stack;
    // The input folder is entered even when it is a link to one; the
    // folders below only as they are, so a folder swapped for a link after
    // it was listed is not entered.
    auto top = files::list_folder(root, {.follow_links = true, .by_name = false}, entered);
    if (!top) return;
    expect(*top, root.size());
    stack.push_back({root, std::move(*top), 0});

    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto& entries = frame.listing.entries();
      if (frame.next == entries.size()) {
        stack.pop_back();
        continue;
      }
      const files::FolderListing::Entry& entry = entries[frame.next++];
      if (entry.kind == platform::EntryKind::regular) {
        take(platform::path_join(frame.path, entry.name()));
      } else if (entry.kind == platform::EntryKind::directory) {
        std::string path = platform::path_join(frame.path, entry.name());
        auto sub = files::list_folder(path, {.follow_links = false, .by_name = false}, entered);
        if (!sub) continue;
        expect(*sub, path.size());
        stack.push_back({std::move(path), std::move(*sub), 0});  // `frame` is not used past here
      }
    }
  }

  std::vector<FileEntry> sorted() && {
    // The keys side by side in one text: 50,000 names sort with one
    // allocation for their keys, not 50,000.
    std::size_t names = 0;
    for (const FileEntry& e : entries_) names += e.name.size();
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
  void expect(const files::FolderListing& listing, std::size_t folder_path) {
    const std::size_t files = listing.entries().size();
    // Megabytes of fresh memory for a large folder, mapped in a few calls
    // rather than faulted in page by page: the entries' new room, and the
    // heap room for each file's path and name texts (about two names and a
    // folder path a file, beside the allocator's own bytes). The sort's keys
    // later take the room the listings leave.
    platform::reserve_mapped(entries_, files);
    heap_.warm_for(2 * listing.name_bytes() + files * (folder_path + 64));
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
  platform::HeapWarmth heap_;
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

bool skip_hidden_entries(std::string_view name) { return files::is_hidden_name(name); }

std::vector<FileEntry> collect_file_entries(const std::vector<std::string>& paths) {
  Collector collector(paths.size() > 1);
  for (const std::string& input : paths) {
    // The system would read such a path only up to its NUL, another file.
    if (input.find('\0') != std::string::npos) continue;
    const auto info = platform::metadata(input);
    if (!info) continue;
    if (info->is_directory()) {
      collector.walk(input);
    } else if (info->is_regular()) {
      collector.take(std::string(input));
    }
  }
  return std::move(collector).sorted();
}

std::vector<FileEntry> expand_paths_job(std::vector<std::string> paths) {
  return collect_file_entries(paths);
}

}  // namespace reelwright
