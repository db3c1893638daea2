// Carries out a rename plan on disk: checks each new name, works out the
// target, applies the conflict policy, makes missing folders and moves,
// copies or links the file. Only `ConflictPolicy::Override` ever replaces a
// file, even one that appears between the checks and the operation.
//
// Blocks on the file system: run it on the blocking pool (or the
// command-line thread). Keeps no state; two plans at once are not coordinated.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/rename_types.h"

namespace reelwright::files {

// One item; never fails as a whole: every problem is a `Failed` outcome.
[[nodiscard]] RenameOutcome execute_plan_item(std::string_view source, std::string_view new_name,
                                              RenameAction action, ConflictPolicy conflict);

// Every item in order, each finished before the next begins; exactly one
// result per item, in item order. Each target folder the plan uses is
// cleared, once, of the unfinished copies killed copies left there. Under override, a target that
// holds another file of the plan (a source still in place, or an earlier item's new path, however
// either is spelled) is not replaced: that item fails and every file is kept.
[[nodiscard]] std::vector<RenameResult> execute_rename_plan(
    const std::vector<RenamePlanItem>& items, RenameAction action, ConflictPolicy conflict);

// The same, handing each result to `done` as soon as its item is finished,
// before the next begins, for a caller that reports as it goes. `before`,
// when given, hears of every attempt right before the action touches the
// disk, with the source and the target it is about to take (an
// auto-numbered item may try several; a copy written ahead of its item, with
// its group, is heard of then and again when it is named), so a journal can
// record it first.
using RenameResultSink = std::function<void(RenameResult)>;
using BeforeAction = std::function<void(const std::string& source, const std::string& target)>;
void execute_rename_plan(const std::vector<RenamePlanItem>& items, RenameAction action,
                         ConflictPolicy conflict, const RenameResultSink& done,
                         const BeforeAction& before = nullptr);

// Whether the entry at `link` is a link as the executor makes one for
// `source`: storing the source as given, or made absolute when it was
// relative. Blocks on the disk.
[[nodiscard]] bool is_link_made_for(const std::string& link, const std::string& source);

// The blocking job of the rename command: takes the items over, runs the
// plan and releases them when it returns. The sources came from the page as
// text: an item whose source did not survive that (platform::
// lossy_path_problem) fails with that text and is left out of the plan.
// `done` and `before` as for execute_rename_plan; results in item order.
void rename_plan_job(std::vector<RenamePlanItem> items, RenameAction action,
                     ConflictPolicy conflict, const RenameResultSink& done,
                     const BeforeAction& before = nullptr);
[[nodiscard]] std::vector<RenameResult> rename_plan_job(std::vector<RenamePlanItem> items,
                                                        RenameAction action,
                                                        ConflictPolicy conflict);

}  // namespace reelwright::files
