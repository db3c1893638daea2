// Undoing recorded renames on disk, entry by entry.
#pragma once

#include <vector>

#include "core/files/history_records.h"
#include "core/files/rename_types.h"

namespace reelwright::history {

// Undoes one history entry on disk. Never replaces a file that another
// rename or the user put at the entry's source, never removes a copy whose
// original is gone, removes a copy only while it has its original's size and
// time (as the copy was made) and a link only while it is the link the
// rename made, and moves back a file or a link, never a folder put in its
// place; what changed is reported and kept. A moved file already back at its
// source (an undo run again) counts as reverted.
[[nodiscard]] files::UndoOutcome undo_history_entry(const files::HistoryEntry& entry,
                                                    files::RenameAction action);

// Every entry of `batch`, carried out newest first so that a chain (B->C,
// then A->B) comes back whole; the results are in recorded order, each
// result's source being the entry's newPath.
[[nodiscard]] std::vector<files::UndoResult> undo_batch_entries(const files::HistoryBatch& batch);

}  // namespace reelwright::history
