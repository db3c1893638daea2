// The rename history: history.json, newest batch first, at most 50 batches,
// and undoing a batch. Every change holds the history store's lock, so a
// rename's append and an undo never overlap or overwrite each other. Every
// access under the lock first takes in the batches that killed renames left
// in their journals (journal.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "application/app_handle.h"
#include "application/stores/store_file.h"
#include "core/common/result.h"
#include "core/files/history_records.h"
#include "core/files/rename_types.h"

namespace reelwright::history {

// Puts `batch` in front and keeps the first 50; a batch without entries is
// dropped and the list stays as it was.
void push_history_batch(std::vector<files::HistoryBatch>& batches, files::HistoryBatch batch);

// A plan carried out, and whether its batch was recorded.
struct RecordedRename {
  std::vector<files::RenameResult> results;
  // Why the batch is not in the history; fine when it is, or when nothing
  // was renamed.
  Status history;
  // The batch is not in the history yet, but its journal keeps it: the next
  // access of the history that can save records it. False with a failed
  // `history`: it cannot be undone.
  bool pending = false;
  // Why the renames may not outlive a power cut: a volume reported a write
  // it lost when flushed. Fine when they reached the disk.
  Status flushed;
};

// Carries out the plan, resolved once, and records its "renamed" results as
// a new batch (nothing renamed: history.json is not touched). A journal
// beside history.json is written before each file is touched and stays
// until the batch is in history.json, so a batch cut short by a kill, or one
// whose history could not be saved (the history lock could not be taken,
// history.json could not be written: `history` says why, the renames
// standing), is recorded at the next access of the history that can save.
// Blocks: run it on the blocking pool; takes the history lock.
[[nodiscard]] RecordedRename rename_and_record(const AppHandle& app,
                                               std::vector<files::RenamePlanItem> items,
                                               files::RenameAction action,
                                               files::ConflictPolicy conflict);

// The history for the History panel; never fails. Takes the history lock
// (when it cannot be had, the file is read as it stands). Blocks on the disk.
[[nodiscard]] std::vector<files::HistoryBatch> list_rename_history(const AppHandle& app);

// Undoes the entries of the newest batch with `batch_id` and only then saves
// the history without it, so an undo that is cut short or cannot be saved
// keeps the batch and can be run again: what is already back counts as
// reverted. Fails with "That rename batch isn't in the history log
// anymore.", the lock's text or the save's text (the files moved back stay
// where they are).
// Holds the history lock throughout; blocks on the disk.
[[nodiscard]] Result<std::vector<files::UndoResult>> undo_rename_batch(const AppHandle& app,
                                                                       std::string_view batch_id);

}  // namespace reelwright::history
