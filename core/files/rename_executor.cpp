#include "core/files/rename_executor.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/files/path_compare.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"
#include "core/platform/file_ops.h"
#include "core/platform/folders.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"

namespace reelwright::files {

namespace {

using platform::Overwrite;

constexpr int kAutoNumberLimit = 999;

std::optional<std::string_view> target_problem(std::string_view new_name) {
  if (new_name.empty()) return "empty";
  if (new_name.find('\\') != std::string_view::npos)
    return "backslashes aren't allowed - use / to organize into subfolders";
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(new_name.find('/', at), new_name.size());
    const std::string_view segment = new_name.substr(at, end - at);
    if (segment.empty())
      return "contains an empty path segment (e.g. a leading, trailing, or doubled '/')";
    if (segment == "." || segment == "..") return "contains a '.' or '..' path segment";
    if (end == new_name.size()) return std::nullopt;
    at = end + 1;
  }
}

bool exists(const std::string& path) { return platform::metadata(path).has_value(); }

// Whether `source`, its links followed, is the very file at the entry
// `target`: replacing that entry with the source would leave a link that
// points at itself and nothing of the file.
bool links_to(const std::string& source, const std::string& target) {
  const auto entry = platform::link_metadata(target);
  if (!entry) return false;
  const auto followed = platform::metadata(source);
  return followed && followed->id == entry->id;
}

// A link stores its target relative to the link's own folder, so a relative
// source would dangle from any other folder: store it made absolute.
std::string link_target(const std::string& source) { return platform::absolute_path(source); }

// Each copy written ahead holds a descriptor until it is named: a group
// takes at most half of what the process may open, leaving the other half
// to the rest of the process (a copy that cannot open waits for its item).
std::size_t copies_per_group() {
  constexpr std::size_t kFewest = 64, kMost = 16384;
  const auto most = platform::max_open_files();
  if (!most) return kMost;
  return std::clamp<std::size_t>(*most / 2, kFewest, kMost);
}

// Runs `read` on each item, a long run of them on a few threads at once:
// each read waits on the system on its own, and a group's reads, one after
// another, took as long as a quarter of its moves.
template <typename Read>
void read_together(std::span<ResolvedItem> items, const Read& read) {
  constexpr std::size_t kPerThread = 1024, kMostThreads = 4;
  const std::size_t threads =
      std::min({kMostThreads, std::max<std::size_t>(1, std::thread::hardware_concurrency()),
                items.size() / kPerThread});
  std::size_t at = 0;
  std::vector<std::thread> helpers;
  if (threads > 1) {
    const std::size_t slice = (items.size() + threads - 1) / threads;
    at = slice;  // the first slice is this thread's own
    try {
      helpers.reserve(threads - 1);
      for (; at < items.size(); at += slice) {
        const auto part = items.subspan(at, std::min(slice, items.size() - at));
        helpers.emplace_back([part, &read] {
          for (ResolvedItem& item : part) read(item);
        });
      }
    } catch (const std::exception&) {
      // No thread to be had: this one reads what no helper took.
    }
    for (ResolvedItem& item : items.first(slice)) read(item);
    at = std::min(at, items.size());
  }
  for (ResolvedItem& item : items.subspan(at)) read(item);
  for (std::thread& helper : helpers) helper.join();
}

// The one grouping of a plan: how many items a group holds, and so how
// often a batch waits on the disk for its records and for its copies.
class Grouping {
 public:
  // A group's copies wait for a flush of their whole volume, however few:
  // a group takes as many as the descriptors and its bytes allow (counted
  // as they are written, CopiesAhead).
  static constexpr std::size_t kCopies = 16384;
  // A move's or a link's group waits for its records only, a line each: a
  // small batch waits once, a large one a handful of times, as its groups
  // grow fourfold.
  static constexpr std::size_t kFirstRecordsOnly = 16384;
  static constexpr std::size_t kLargestRecordsOnly = 65536;
  static constexpr std::size_t kGrowth = 4;
  static constexpr unsigned long long kCopyBytes = 512ull << 20;

  // `records`: whether the group's metadata goes into records before it
  // acts. Without them a move or a link reads nothing ahead: the operation
  // itself says what it finds, and a copy still looks first.
  Grouping(RenameAction action, bool records) : action_(action), records_(records) {}

  // Reads the metadata of the group from `begin` and returns its end.
  std::size_t read_group(std::vector<ResolvedItem>& items, std::size_t begin) {
    const std::size_t limit = std::min(items.size(), begin + size_);
    if (action_ != RenameAction::Copy) size_ = std::min(size_ * kGrowth, kLargestRecordsOnly);
    touched_.clear();
    touched_.reserve(2 * (limit - begin));
    const bool reads = action_ == RenameAction::Copy || records_;
    // A copy's group ends where its copies fill it: its files are read a
    // group's worth of copies at a time, so that no more than that is read
    // past its end.
    const std::size_t chunk = action_ == RenameAction::Copy ? copy_files_ : limit - begin;
    std::size_t read_from = begin, read_to = begin;
    std::size_t copies = 0;
    std::size_t end = begin;
    for (; end < limit; ++end) {
      if (action_ == RenameAction::Copy && copies >= copy_files_) break;
      if (reads && end == read_to) {
        read_from = end;
        read_to = std::min(limit, end + chunk);
        keys_.resize(read_to - read_from);
        const ResolvedItem* const first = items.data() + read_from;
        read_together(std::span(items).subspan(end, read_to - end),
                      [this, first](ResolvedItem& item) {
                        read_files(item);
                        if (!item.problem) keys_[&item - first] = keys_of(item);
                      });
      }
      ResolvedItem& item = items[end];
      if (item.problem) continue;
      if (!reads) continue;
      mark_touched(item, keys_[end - read_from]);
      if (action_ != RenameAction::Copy) continue;
      // A copy written ahead reads its source as it opens it (CopiesAhead).
      if (will_copy_ahead(item))
        ++copies;
      else
        read_source(item);
    }
    return end;
  }

  // Whether the item surely copies, so that its copy is written with its
  // group: onto a free name, not changed by its group. Its source is read
  // by the copy's own open (a regular file, links followed).
  static bool will_copy_ahead(const ResolvedItem& item) {
    return !item.problem && !item.after_own_group && !item.target_found &&
           !same_path(item.target, item.source);
  }

  // The source of a copy as the group's record takes it: links followed.
  static void read_source(ResolvedItem& item) {
    const auto info = platform::metadata(item.source);
    item.source_found = info.has_value();
    if (info) keep_source(item, *info);
  }

  // What the item's record and its run use of its source as read.
  static void keep_source(ResolvedItem& item, const platform::FileInfo& info) {
    item.source_found = true;
    item.source_id = info.id;
    item.source_size = info.size;
    item.source_modified_ns = info.modified_ns;
    item.source_kind = info.kind;
  }

 private:
  // The hashes of the keys of the item's source and target. Kept in place
  // of the keys: a group of thousands holds no copy of its paths, and two
  // names that only share a hash merely cost an item its own record.
  using Keys = std::pair<std::size_t, std::size_t>;
  static Keys keys_of(const ResolvedItem& item) {
    const std::hash<std::string> hash;
    return {hash(path_key(item.source)), hash(path_key(item.target))};
  }

  // An earlier item of the group makes or takes one of its names.
  void mark_touched(ResolvedItem& item, const Keys& keys) {
    item.after_own_group = touched_.contains(keys.first) || touched_.contains(keys.second);
    touched_.insert(keys.first);
    touched_.insert(keys.second);
  }

  // May run on several threads at once, each on items of its own.
  void read_files(ResolvedItem& item) const {
    if (item.problem) return;
    item.source_found = false;
    item.target_found = false;
    if (action_ == RenameAction::Move) {
      if (const auto info = platform::link_metadata(item.source)) keep_source(item, *info);
      // A move learns whether its target is taken from the no-replace
      // rename itself, and what was there proves nothing of a move.
      return;
    }
    // A copy's source is read once its group is known (read_group).
    const auto target = platform::link_metadata(item.target);
    item.target_found = target.has_value();
    if (target) item.target_id = target->id;
  }

  RenameAction action_;
  bool records_;
  std::size_t size_ = action_ == RenameAction::Copy ? kCopies : kFirstRecordsOnly;
  std::size_t copy_files_ = copies_per_group();
  std::unordered_set<std::size_t> touched_;
  std::vector<Keys> keys_;  // of the items read last, from the first
};

platform::OsStatus act(const std::string& source, const std::string& target, RenameAction action,
                       Overwrite overwrite, platform::PreparedCopy* ahead) {
  switch (action) {
    case RenameAction::Move:
      return platform::move_file(source, target, overwrite);
    case RenameAction::Copy:
      if (ahead) return ahead->publish(target, overwrite);
      return platform::copy_file(source, target, overwrite);
    case RenameAction::Symlink:
      // A link never replaces anything; override removed the old file first.
      return platform::create_symlink(link_target(source), target);
  }
  return platform::move_file(source, target, overwrite);
}

bool is_folder(const std::string& path) {
  const auto info = platform::metadata(path.empty() ? "." : path);
  return info && info->is_directory();
}

// Where an action goes once the target's missing folders are made: into
// the made folder through its handle, so that a folder another account
// swaps for a link the moment it appears never leads the file elsewhere,
// and no path is looked up again after the folder was checked.
struct MadeTarget {
  platform::OpenedFolder folder;
  std::string entry;  // the target's entry, reached through the handle

  // The target's path as the answer gives it: where the file went, should
  // the folder have been moved away meanwhile.
  std::string shown(const std::string& target) const {
    const auto moved = folder.moved_to();
    return moved ? platform::path_join(*moved, platform::path_file_name(target).value_or(""))
                 : target;
  }
};

Result<MadeTarget> make_target_folder(const std::string& folder_path, const std::string& target) {
  auto folder = platform::create_folders_opened(folder_path);
  if (!folder) return fail("couldn't create destination folder: " + folder.error());
  std::string entry = folder->entry_path(platform::path_file_name(target).value_or(""));
  return MadeTarget{std::move(*folder), std::move(entry)};
}

// What an attempt needs to tell the hook before it acts.
struct AttemptHook {
  const std::function<void(const Attempt&)>* before = nullptr;
  std::size_t index = 0;
  void operator()(const std::string& source, const std::string& target, bool in_group) const {
    if (before && *before) (*before)(Attempt{index, source, target, in_group});
  }
};

// The action, with the target's missing folders made first. None: under
// Refuse, something was at the target by the time of the operation and it
// was left alone. `in_group`: the item's planned attempt, which its group's
// record holds.
std::optional<RenameOutcome> attempt(const std::string& source, const std::string& target,
                                     RenameAction action, Overwrite overwrite,
                                     const AttemptHook& hook, platform::PreparedCopy* ahead,
                                     bool in_group = false) {
  hook(source, target, in_group);
  auto done = act(source, target, action, overwrite, ahead);
  // Folders are looked at only when the operation says one is missing: an
  // existing folder, the usual case, then costs nothing extra. A link that
  // was at a folder's name already leads the action where it points.
  std::optional<MadeTarget> made;
  if (!done && (done.error().kind == platform::Errc::not_found ||
                done.error().kind == platform::Errc::not_a_directory)) {
    const std::string folder(platform::path_parent(target).value_or(""));
    if (!folder.empty() && !is_folder(folder)) {
      auto made_now = make_target_folder(folder, target);
      if (!made_now) return Failed{made_now.error()};
      made = std::move(*made_now);
      done = act(source, made->entry, action, overwrite, ahead);
    }
  }
  const std::string& at = made ? made->entry : target;
  // The placeholder a killed move or copy left at the target (a volume
  // without no-replace renames or hard links) is nobody's: taken back, so a
  // retry lands where the killed one aimed.
  if (!done && overwrite == Overwrite::Refuse && done.error().kind == platform::Errc::exists) {
    // A claim that could not be taken away is the error, not a conflict.
    const auto removed = platform::remove_dead_claim(at);
    if (!removed) return Failed{removed.error().text()};
    if (*removed) done = act(source, at, action, overwrite, ahead);
  }
  if (done) return Renamed{platform::utf8_lossy(made ? made->shown(target) : target)};
  if (overwrite == Overwrite::Refuse) {
    if (done.error().kind == platform::Errc::exists) return std::nullopt;
    // A missing source with the target taken is a conflict first, as when
    // the target is looked at before the operation; only this failure pays
    // for the look.
    if (done.error().kind == platform::Errc::not_found && exists(at)) return std::nullopt;
  }
  return Failed{done.error().text()};
}

const char kNoFreeNumber[] = "couldn't find a free auto-numbered name (tried up to 999)";

RenameOutcome auto_number(const std::string& source, const std::string& target, RenameAction action,
                          const AttemptHook& hook, platform::PreparedCopy* ahead) {
  const auto folder = platform::path_parent(target);
  const auto name = platform::path_file_name(target);
  if (!folder || !name) return Failed{kNoFreeNumber};
  const auto parts = platform::split_file_name(*name);
  if (parts.stem.empty()) return Failed{kNoFreeNumber};
  const std::string stem = platform::utf8_lossy(parts.stem);
  const std::optional<std::string> extension =
      parts.extension ? std::optional(platform::utf8_lossy(*parts.extension)) : std::nullopt;
  for (int n = 1; n <= kAutoNumberLimit; ++n) {
    std::string candidate = fmt::format("{} ({})", stem, n);
    if (extension) candidate += "." + *extension;
    const std::string path = platform::path_join(*folder, candidate);
    if (exists(path)) continue;
    // Taken since the test: go on to the next number rather than replace it.
    if (auto outcome = attempt(source, path, action, Overwrite::Refuse, hook, ahead))
      return *outcome;
  }
  return Failed{kNoFreeNumber};
}

// A directory entry as the disk knows it: its folder's identity (links
// followed, so two spellings of one folder are one folder) and its name
// byte for byte, as the unchanged test compares names.
struct EntryKey {
  platform::FileId folder;
  std::string name;
  bool operator==(const EntryKey&) const = default;
};

struct EntryKeyHash {
  std::size_t operator()(const EntryKey& key) const {
    const std::size_t h = std::hash<std::string_view>()(key.name);
    return h ^ (std::hash<platform::FileId>()(key.folder) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                (h >> 2));
  }
};

// The entries of a plan that hold its files while it runs: every source
// whose file is still in place and every target an earlier item produced.
// Override never replaces one of them, or a swap, a cycle or a constant name
// would destroy files of the same plan, however their paths are spelled.
class PlanFiles {
 public:
  explicit PlanFiles(const std::vector<ResolvedItem>& items) {
    keys_.reserve(items.size() * 2);
    for (const auto& item : items)
      if (!item.problem)
        if (auto key = key_of(item.source)) keys_.insert(std::move(*key));
  }

  bool holds(const std::string& path) {
    const auto key = key_of(path);
    return key && keys_.contains(*key);
  }

  // `target` is empty when the item ended before one was worked out.
  void record(const std::string& source, const std::string& target, const RenameOutcome& outcome,
              RenameAction action) {
    if (!std::holds_alternative<Renamed>(outcome)) return;
    // A copy or a link leaves its source in place.
    if (action == RenameAction::Move)
      if (const auto key = key_of(source)) keys_.erase(*key);
    if (auto key = key_of(target)) keys_.insert(std::move(*key));
  }

 private:
  // None when the path has no name or its folder can't be examined; such a
  // path holds no file of the plan.
  std::optional<EntryKey> key_of(std::string_view path) {
    const auto name = platform::path_file_name(path);
    const auto parent = platform::path_parent(path);
    if (!name || !parent) return std::nullopt;
    const std::string folder = parent->empty() ? std::string(".") : std::string(*parent);
    // One metadata read per folder text for the whole plan. Only found
    // folders are kept: a missing one may be made by a later item.
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
      const auto info = platform::metadata(folder);
      if (!info) return std::nullopt;
      found = folders_.emplace(folder, info->id).first;
    }
    return EntryKey{found->second, std::string(*name)};
  }

  std::unordered_set<EntryKey, EntryKeyHash> keys_;
  std::unordered_map<std::string, platform::FileId> folders_;
};

// `plan` is given only under override, when the item is part of a plan.
RenameOutcome run_item(const ResolvedItem& item, RenameAction action, ConflictPolicy conflict,
                       PlanFiles* plan, const AttemptHook& hook, platform::PreparedCopy* ahead) {
  if (item.problem) return Failed{*item.problem};
  const std::string& source = item.source;
  const std::string& target = item.target;
  if (same_path(target, source)) return Unchanged{};

  // A move or a link learns whether the target is taken from the
  // no-replace operation itself; a copy looks first, as a copy thrown away
  // costs its whole size: as its group read it, unless the group changed it.
  const bool taken =
      action == RenameAction::Copy && (item.after_own_group ? exists(target) : item.target_found);
  if (!taken) {
    if (auto outcome =
            attempt(source, target, action, Overwrite::Refuse, hook, ahead, !item.after_own_group))
      return *outcome;
  }

  // The target is taken. The source's own entry under another spelling (a
  // letter-case change on a volume that ignores case) is no conflict.
  switch (match_entries(target, source)) {
    case EntryMatch::SameEntry:
      return *attempt(source, target, action, Overwrite::Replace, hook, ahead);
    case EntryMatch::OtherName:
      return Failed{
          fmt::format("\"{}\" is another name (a hard link) of the same file; nothing was changed",
                      platform::utf8_lossy(target))};
    case EntryMatch::Distinct:
      break;
  }

  switch (conflict) {
    case ConflictPolicy::Skip:
      return SkippedConflict{platform::utf8_lossy(target)};
    case ConflictPolicy::Override: {
      const auto info = platform::metadata(target);
      if (info && info->is_directory()) return SkippedConflict{platform::utf8_lossy(target)};
      // Another rename's claim on the name: no file to replace, but taken
      // until that rename has moved onto it.
      if (platform::is_claim(target)) return SkippedConflict{platform::utf8_lossy(target)};
      // A volume that cannot move onto a free name safely replaces nothing
      // either: the batch there moves nothing, as its free names show.
      if (!platform::offers_safe_moves(target))
        return Failed{platform::OsError::of(platform::Errc::no_safe_move).text()};
      if (plan && plan->holds(target))
        return Failed{
            fmt::format("\"{}\" is another file of this rename; overriding it would lose that file",
                        platform::utf8_lossy(target))};
      if (links_to(source, target))
        return Failed{fmt::format(
            "\"{}\" is the file the source links to; overriding it would lose that file",
            platform::utf8_lossy(target))};
      if (action == RenameAction::Symlink) {
        if (auto removed = platform::remove_file(target); !removed)
          return Failed{"couldn't remove the existing file before overriding it: " +
                        removed.error().text()};
      }
      return *attempt(source, target, action, Overwrite::Replace, hook, ahead);
    }
    case ConflictPolicy::AutoNumber:
      return auto_number(source, target, action, hook, ahead);
  }
  return SkippedConflict{platform::utf8_lossy(target)};
}

// The problem of a plan item that keeps it from being attempted at all.
std::optional<std::string> item_problem(const RenamePlanItem& item, SourcePaths paths) {
  // The page's paths are text: a source whose name did not survive the trip
  // fails on its own, so it never moves another file.
  if (paths == SourcePaths::Text)
    if (auto lossy = platform::lossy_path_problem(item.source)) return lossy;
  if (auto reason = target_problem(item.new_name))
    return fmt::format("\"{}\" is not a valid target: {}", item.new_name, *reason);
  // The system would read the path only up to the NUL: another file, and
  // under override several items onto one.
  if (platform::has_nul(item.source) || platform::has_nul(item.new_name))
    return platform::OsError::of(platform::Errc::invalid_name).text();
  if (!platform::path_parent(item.source)) return std::string("source has no parent directory");
  return std::nullopt;
}

// The copies of a group written ahead of their items, flushed together,
// in two steps around the group's record. Before it, each copy is written
// unnamed, its source read by its own open for the record, so a kill or a
// power cut leaves nothing of it; a copy into a folder without unnamed
// files waits for the record, since its stand-in has a name from the start.
// What fails here is tried again, and reported, when its item comes.
class CopiesAhead {
 public:
  // Writes the group's unnamed copies from `begin` and returns the group's
  // end: as many as its bytes allow, up to `end`. Every item that surely
  // copies has its source read for the record.
  std::size_t write_unnamed(std::vector<ResolvedItem>& items, std::size_t begin, std::size_t end) {
    begin_ = begin;
    copies_.clear();
    copies_.resize(end - begin);
    waiting_.clear();
    modes_folder_.clear();  // looked at again by each group
    unsigned long long bytes = 0;
    std::string_view named_folder;  // the last folder found without unnamed files
    for (std::size_t i = begin; i < end; ++i) {
      if (bytes >= Grouping::kCopyBytes) {
        copies_.resize(i - begin);
        return i;
      }
      ResolvedItem& item = items[i];
      if (!Grouping::will_copy_ahead(item)) continue;
      const std::string_view folder = item.target_folder();
      if (folder != named_folder) {
        // Most items share the folder of the one before: looked up on a change.
        if (modes_folder_.empty() || folder != modes_folder_) {
          modes_folder_ = folder;
          modes_ = platform::FolderModes::of(folder);
        }
        auto copy = platform::PreparedCopy::prepare(item.source, folder,
                                                    platform::PreparedCopy::Fallback::none, modes_);
        if (copy) {
          Grouping::keep_source(item, copy->source());
          bytes += copy->source().size;
          copies_[i - begin].emplace(std::move(*copy));
          continue;
        }
        if (copy.error().kind == platform::Errc::not_supported) named_folder = folder;
      }
      Grouping::read_source(item);
      if (item.source_found) bytes += item.source_size;
      if (folder == named_folder) waiting_.push_back(i);
    }
    return end;
  }

  // Once the group is recorded: writes the copies that waited for it, then
  // flushes them all together.
  void write_named(const std::vector<ResolvedItem>& items) {
    for (const std::size_t i : waiting_)
      if (auto copy = platform::PreparedCopy::prepare(items[i].source, items[i].target_folder()))
        copies_[i - begin_].emplace(std::move(*copy));
    std::vector<platform::PreparedCopy*> written;
    for (auto& copy : copies_)
      if (copy) written.push_back(&*copy);
    platform::PreparedCopy::sync_together(written);
  }

  // The copy written ahead for item `i`, taken over by its item; none.
  [[nodiscard]] platform::PreparedCopy* of(std::size_t i) {
    auto& copy = copies_[i - begin_];
    return copy ? &*copy : nullptr;
  }
  void done_with(std::size_t i) { copies_[i - begin_].reset(); }

 private:
  std::size_t begin_ = 0;
  std::vector<std::optional<platform::PreparedCopy>> copies_;
  std::vector<std::size_t> waiting_;  // items whose copy is written after the record
  std::string modes_folder_;          // the folder modes_ is of
  platform::FolderModes modes_;
};

}  // namespace

namespace {

// Items given as non-const are taken over: each source moves into its
// resolved item.
template <typename Items>
std::vector<ResolvedItem> resolve_items(Items& items, SourcePaths paths) {
  // Megabytes for a large plan, mapped in one call rather than a page at a
  // time as the items are written.
  std::vector<ResolvedItem> resolved;
  platform::reserve_mapped(resolved, items.size());
  resolved.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    ResolvedItem& r = resolved[i];
    r.index = i;
    r.problem = item_problem(items[i], paths);
    if (!r.problem) {
      r.target = platform::path_join(*platform::path_parent(items[i].source), items[i].new_name);
    }
    if constexpr (std::is_const_v<Items>)
      r.source = items[i].source;
    else
      r.source = std::move(items[i].source);
  }
  return resolved;
}

}  // namespace

std::string_view ResolvedItem::target_folder() const {
  const std::string_view folder = platform::path_parent(target).value_or(".");
  return folder.empty() ? "." : folder;
}

std::vector<ResolvedItem> resolve_plan(const std::vector<RenamePlanItem>& items,
                                       SourcePaths paths) {
  return resolve_items(items, paths);
}

std::vector<ResolvedItem> resolve_plan(std::vector<RenamePlanItem>&& items, SourcePaths paths) {
  auto resolved = resolve_items(items, paths);
  std::vector<RenamePlanItem>().swap(items);
  return resolved;
}

RenameOutcome execute_plan_item(std::string_view source, std::string_view new_name,
                                RenameAction action, ConflictPolicy conflict) {
  auto items = resolve_plan({RenamePlanItem{std::string(source), std::string(new_name)}},
                            SourcePaths::Bytes);
  items[0].after_own_group = true;  // nothing read ahead
  return run_item(items[0], action, conflict, nullptr, AttemptHook{}, nullptr);
}

void execute_rename_plan(std::vector<ResolvedItem> items, RenameAction action,
                         ConflictPolicy conflict, const RenameHooks& hooks) {
  std::optional<PlanFiles> plan;
  if (conflict == ConflictPolicy::Override) plan.emplace(items);
  // Folders already cleared of abandoned copies, by their text.
  std::unordered_set<std::string> cleared;
  std::string last_cleared;
  // Folders where an item ended otherwise than renamed: what it made on the
  // way (a copy written ahead, a failed clean-up's leftover) is cleared again
  // at the end.
  std::unordered_set<std::string> unsettled;
  Grouping grouping(action, hooks.before_group != nullptr);
  CopiesAhead ahead;
  for (std::size_t begin = 0; begin < items.size();) {
    std::size_t end = grouping.read_group(items, begin);
    const bool copies = action == RenameAction::Copy;
    if (copies) end = ahead.write_unnamed(items, begin, end);
    if (hooks.before_group)
      hooks.before_group(std::span<const ResolvedItem>(items.data() + begin, end - begin));
    if (copies) ahead.write_named(items);
    for (std::size_t i = begin; i < end; ++i) {
      ResolvedItem& item = items[i];
      auto outcome =
          run_item(item, action, conflict, plan ? &*plan : nullptr,
                   AttemptHook{&hooks.before_action, item.index}, copies ? ahead.of(i) : nullptr);
      if (copies) ahead.done_with(i);
      if (plan) plan->record(item.source, item.target, outcome, action);
      const bool settled =
          std::holds_alternative<Renamed>(outcome) || std::holds_alternative<Unchanged>(outcome);
      if (!item.problem) {
        // Most items share the folder of the one before: only a change is
        // looked up.
        const std::string_view folder = item.target_folder();
        if (cleared.empty() || folder != last_cleared) {
          last_cleared = folder;
          if (cleared.insert(last_cleared).second) platform::remove_abandoned_copies(last_cleared);
        }
        if (!settled && action != RenameAction::Symlink) unsettled.emplace(folder);
      }
      hooks.done(RenameResult{std::move(item.source), std::move(outcome)});
      // Done with: a plan of 100,000 items gives its memory back as it goes.
      std::string().swap(item.target);
    }
    begin = end;
  }
  for (const auto& folder : unsettled) platform::remove_abandoned_copies(folder);
}

void execute_rename_plan(const std::vector<RenamePlanItem>& items, RenameAction action,
                         ConflictPolicy conflict, const RenameResultSink& done) {
  execute_rename_plan(resolve_plan(items, SourcePaths::Bytes), action, conflict, RenameHooks{done});
}

std::vector<RenameResult> execute_rename_plan(const std::vector<RenamePlanItem>& items,
                                              RenameAction action, ConflictPolicy conflict) {
  std::vector<RenameResult> results;
  results.reserve(items.size());
  execute_rename_plan(items, action, conflict,
                      [&results](RenameResult result) { results.push_back(std::move(result)); });
  return results;
}

bool is_link_made_for(const std::string& link, const std::string& source) {
  const auto stored = platform::read_symlink(link);
  return stored && (*stored == source || *stored == link_target(source));
}

std::vector<RenameResult> rename_plan_job(std::vector<RenamePlanItem> items, RenameAction action,
                                          ConflictPolicy conflict) {
  auto resolved = resolve_plan(std::move(items), SourcePaths::Text);
  std::vector<RenameResult> results;
  platform::reserve_mapped(results, resolved.size());
  execute_rename_plan(
      std::move(resolved), action, conflict,
      RenameHooks{[&results](RenameResult result) { results.push_back(std::move(result)); }});
  return results;
}

}  // namespace reelwright::files
