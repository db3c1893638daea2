// Carries out a rename plan on disk: checks each new name, works out the
// target, applies the conflict policy, makes missing folders and moves,
// copies or links the file. Only `ConflictPolicy::Override` ever replaces a
// file, even one that appears between the checks and the operation.
//
// Blocks on the file system: run it on the blocking pool (or the
// command-line thread). Keeps no state; two plans at once are not coordinated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/rename_types.h"
#include "core/platform/file_identity.h"
#include "core/platform/file_ops.h"

namespace reelwright::files {

// One item of a plan as worked out once, at the start of the job: where it
// goes and why it cannot go, before anything is touched.
struct ResolvedItem {
  std::size_t index = 0;  // in the plan
  std::string source;     // as the plan gave it
  std::string target;     // the source's folder joined with the new name; empty with a problem
  std::optional<std::string> problem;  // the item's failure text: it is not attempted
  // Read once when the item's group begins, for the group's record and the
  // item's own run, and only what they use (a plan of 100,000 items holds
  // this 100,000 times): the source (its links followed for a copy, the
  // entry itself for a move; not read for a link) and the entry at the
  // target (not read for a move).
  platform::FileId source_id;  // where source_found
  platform::FileId target_id;  // where target_found
  std::uint64_t source_size = 0;
  std::int64_t source_modified_ns = 0;
  platform::FileKind source_kind = platform::FileKind::other;
  bool source_found = false;
  bool target_found = false;
  // An earlier item of its group names its source or target: what was read
  // may change before it runs, so its attempt is recorded when it comes.
  bool after_own_group = false;

  // The target's folder, "." for a target without one.
  [[nodiscard]] std::string_view target_folder() const;
};

// Where a plan's source paths come from: the disk's own bytes (the command
// line's walk), or text (the page), which may have lost bytes on the way.
enum class SourcePaths { Bytes, Text };

// The plan resolved, one item per plan item, in plan order. A new name that
// is no valid target, a path with a NUL, a source without a folder and, for
// sources given as text, one whose text did not survive the trip
// (platform::lossy_path_problem) each give the item its problem. Reads the
// disk only for that last check.
[[nodiscard]] std::vector<ResolvedItem> resolve_plan(const std::vector<RenamePlanItem>& items,
                                                     SourcePaths paths);
// The same, taking the items over: their sources move into the plan, and
// their memory is given back before it returns.
[[nodiscard]] std::vector<ResolvedItem> resolve_plan(std::vector<RenamePlanItem>&& items,
                                                     SourcePaths paths);

// An attempt about to touch the disk for item `index`: the source and the
// target it is about to take. `in_group_record`: the item's first attempt,
// at its planned target, which its group's record already holds as read
// when the group began; every other attempt (another number tried, a
// replacing one, one whose files its group changed) must be recorded now.
struct Attempt {
  std::size_t index;
  const std::string& source;
  const std::string& target;
  bool in_group_record;
};

using RenameResultSink = std::function<void(RenameResult)>;

// What a caller hears while the plan runs. The plan goes in groups (copies:
// as many as half of the files the process may open and 512 MiB allow,
// at most 16,384; moves and links, whose groups wait for their records
// only: 16,384, growing fourfold up to 65,536): each group's metadata is read, then
// `before_group` hears of it, then its copies are written and flushed
// together, then its items are named or moved in order.
struct RenameHooks {
  // Each result as soon as its item is finished, before the next begins, in
  // item order.
  RenameResultSink done;
  // A group's items before any of them touches the disk; returns once they
  // are recorded.
  std::function<void(std::span<const ResolvedItem>)> before_group = nullptr;
  // Every attempt right before it touches the disk.
  std::function<void(const Attempt&)> before_action = nullptr;
};

// One item; never fails as a whole: every problem is a `Failed` outcome.
[[nodiscard]] RenameOutcome execute_plan_item(std::string_view source, std::string_view new_name,
                                              RenameAction action, ConflictPolicy conflict);

// Every item in order, each finished before the next begins; exactly one
// result per item, in item order. Each target folder the plan uses is
// cleared, once, of the unfinished copies killed copies left there. Under override, a target that
// holds another file of the plan (a source still in place, or an earlier item's new path, however
// either is spelled) is not replaced: that item fails and every file is kept.
void execute_rename_plan(std::vector<ResolvedItem> items, RenameAction action,
                         ConflictPolicy conflict, const RenameHooks& hooks);
// The same over a plan of paths from the disk, resolved first, handing each
// result to `done`.
void execute_rename_plan(const std::vector<RenamePlanItem>& items, RenameAction action,
                         ConflictPolicy conflict, const RenameResultSink& done);
[[nodiscard]] std::vector<RenameResult> execute_rename_plan(
    const std::vector<RenamePlanItem>& items, RenameAction action, ConflictPolicy conflict);

// Whether the entry at `link` is a link as the executor makes one for
// `source`: storing the source as given, or made absolute when it was
// relative. Blocks on the disk.
[[nodiscard]] bool is_link_made_for(const std::string& link, const std::string& source);

// The blocking job of the rename command: resolves the plan, its sources
// given as text, once, takes the items over and runs them, releasing them
// when it returns. Results in item order.
[[nodiscard]] std::vector<RenameResult> rename_plan_job(std::vector<RenamePlanItem> items,
                                                        RenameAction action,
                                                        ConflictPolicy conflict);

}  // namespace reelwright::files
