#include "application/history/undo.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/files/path_compare.h"
#include "core/files/rename_executor.h"
#include "core/platform/file_ops.h"
#include "core/platform/folders.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/path_text.h"

namespace reelwright::history {

namespace {

using files::Failed;
using files::Reverted;
using files::SkippedConflict;
using platform::Overwrite;

// What a rename made, or the file it moved, is no longer there as it was:
// it is the user's now, and stays.
constexpr char kChanged[] =
    "what is at the recorded location has changed since the rename; it was kept";

// Something is at the source: the same entry under another spelling (the
// undo of a letter-case change) is moved over; anything else, a link to the
// file or another name of it included, is left alone.
files::UndoOutcome undo_move_onto_occupied(const std::string& moved, const std::string& source) {
  // The placeholder a killed undo left there (a volume without no-replace
  // renames or hard links) is nobody's: a re-run takes the name.
  const auto removed = platform::remove_dead_claim(source);
  if (!removed) return Failed{removed.error().text()};
  if (*removed) {
    if (auto back = platform::move_file(moved, source, Overwrite::Refuse); back)
      return Reverted{platform::utf8_lossy(source)};
  }
  switch (files::match_entries(source, moved)) {
    case files::EntryMatch::SameEntry:
      break;
    case files::EntryMatch::OtherName:
      // A move back by hard link cut short between its steps: the file is at
      // its source already, and the renamed name goes.
      if (const auto at = platform::link_metadata(moved);
          at && platform::finish_linked_move(moved, source, at->id))
        return Reverted{platform::utf8_lossy(source)};
      return SkippedConflict{platform::utf8_lossy(source)};
    case files::EntryMatch::Distinct:
      return SkippedConflict{platform::utf8_lossy(source)};
  }
  if (auto back = platform::move_file(moved, source, Overwrite::Replace); !back)
    return Failed{back.error().text()};
  return Reverted{platform::utf8_lossy(source)};
}

files::UndoOutcome undo_move(const files::HistoryEntry& entry) {
  const std::string& source = entry.source;
  const std::string& moved = entry.new_path;
  // One look at the entry; only a link is followed too, to find it dangling.
  const auto at = platform::link_metadata(moved);
  if (!at || (at->is_link() && !platform::metadata(moved))) {
    // An undo cut short and run again: nothing is left at the new path and
    // the source is taken, so this entry was already moved back.
    if (!at && platform::link_metadata(source)) return Reverted{platform::utf8_lossy(source)};
    return Failed{"the renamed file is no longer at its recorded location"};
  }
  // A move takes a file or a link; a folder there now is the user's.
  if (!at->is_regular() && !at->is_link()) return Failed{kChanged};
  // The move back never replaces: the kernel's no-replace rename is the
  // existence test of the source, so nothing that appears there meanwhile
  // is lost. Its folder is made only when it is missing.
  auto back = platform::move_file(moved, source, Overwrite::Refuse);
  if (!back && (back.error().kind == platform::Errc::not_found ||
                back.error().kind == platform::Errc::not_a_directory)) {
    const std::string folder(platform::path_parent(source).value_or(""));
    const auto info = platform::metadata(folder.empty() ? "." : folder);
    if (!info || !info->is_directory()) {
      if (auto made = platform::create_folders(folder); !made)
        return Failed{"couldn't recreate the original folder: " + made.error()};
      back = platform::move_file(moved, source, Overwrite::Refuse);
    }
  }
  if (back) return Reverted{platform::utf8_lossy(source)};
  if (back.error().kind == platform::Errc::exists) return undo_move_onto_occupied(moved, source);
  return Failed{back.error().text()};
}

files::UndoOutcome undo_copy_or_link(const files::HistoryEntry& entry, files::RenameAction action) {
  const auto made = platform::link_metadata(entry.new_path);
  if (!made) return Failed{"the copy/symlink is no longer at its recorded location"};
  if (action == files::RenameAction::Symlink &&
      !files::is_link_made_for(entry.new_path, entry.source)) {
    // The user put something else there: it is theirs, not the rename's.
    return SkippedConflict{platform::utf8_lossy(entry.new_path)};
  }
  if (action == files::RenameAction::Copy) {
    // The copy may be all that is left of the file: keep it unless the
    // original is still there as a file of its own.
    const auto original = platform::metadata(entry.source);
    if (!original || (original->id == made->id))
      return Failed{"the original is gone; the copy was kept"};
    // Still the copy it made: a file of its own with its original's size
    // and time, which a copy keeps; a newer file saved there, or the copy
    // edited since, is the user's.
    if (!made->is_regular() || made->size != original->size ||
        made->modified_ns != original->modified_ns)
      return Failed{kChanged};
  }
  if (auto removed = platform::remove_file(entry.new_path); !removed)
    return Failed{removed.error().text()};
  return Reverted{platform::utf8_lossy(entry.source)};
}

}  // namespace

files::UndoOutcome undo_history_entry(const files::HistoryEntry& entry,
                                      files::RenameAction action) {
  if (action == files::RenameAction::Move) return undo_move(entry);
  return undo_copy_or_link(entry, action);
}

std::vector<files::UndoResult> undo_batch_entries(const files::HistoryBatch& batch) {
  std::vector<files::UndoOutcome> outcomes;
  std::vector<files::UndoResult> results;
  platform::reserve_mapped(outcomes, batch.entries.size());
  platform::reserve_mapped(results, batch.entries.size());
  // Each outcome and each result holds a path of its own: for a batch of
  // 100,000, megabytes of fresh memory, mapped in a few calls rather than
  // faulted in page by page.
  std::size_t burst = 0;
  for (const auto& entry : batch.entries) burst += entry.source.size() + entry.new_path.size() + 64;
  (void)platform::warm_heap(burst);
  // A later entry may have taken an earlier one's source: it must move away first.
  for (auto entry = batch.entries.rbegin(); entry != batch.entries.rend(); ++entry)
    outcomes.push_back(undo_history_entry(*entry, batch.action));
  for (std::size_t i = 0; i < batch.entries.size(); ++i)
    results.push_back({batch.entries[i].new_path, std::move(outcomes[outcomes.size() - 1 - i])});
  return results;
}

}  // namespace reelwright::history
