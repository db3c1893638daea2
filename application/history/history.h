// The rename history: history.json, newest batch first, at most 50 batches,
// and undoing a batch. Every access holds the history store's lock, so a
// rename's append and an undo never overlap or overwrite each other.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "application/app_handle.h"
#include "core/common/result.h"
#include "core/files/history_records.h"
#include "core/files/rename_types.h"

namespace reelwright::history {

inline constexpr std::size_t kHistoryLimit = 50;

// The stored history; empty when history.json is missing or unreadable.
// Call it holding lock_store(app, StoreFile::History).
[[nodiscard]] std::vector<files::HistoryBatch> load_history(const AppHandle& app);

// Writes the whole history in the store layout; fails with the store's
// texts. Call it holding lock_store(app, StoreFile::History).
[[nodiscard]] Status save_history(const AppHandle& app,
                                  const std::vector<files::HistoryBatch>& batches);

// Puts `batch` in front and keeps the first 50; a batch without entries is
// dropped and the list stays as it was.
void push_history_batch(std::vector<files::HistoryBatch>& batches, files::HistoryBatch batch);

// Records the "renamed" results of one plan as a new batch. Nothing renamed:
// history.json is not touched. A failed save is dropped (the rename stands).
// Blocks on the disk and takes the history lock.
void append_history_batch(const AppHandle& app, const std::vector<files::RenameResult>& results,
                          files::RenameAction action);

// The history for the History panel; never fails. Takes the history lock.
[[nodiscard]] std::vector<files::HistoryBatch> list_rename_history(const AppHandle& app);

// Undoes the entries of the newest batch with `batch_id` and only then saves
// the history without it, so an undo that is cut short or cannot be saved
// keeps the batch and can be run again: what is already back counts as
// reverted. Fails with "That rename batch isn't in the history log
// anymore." or the save's text (the files moved back stay where they are).
// Holds the history lock throughout; blocks on the disk.
[[nodiscard]] Result<std::vector<files::UndoResult>> undo_rename_batch(const AppHandle& app,
                                                                       std::string_view batch_id);

}  // namespace reelwright::history
