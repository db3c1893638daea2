// The journal of a rename batch: "history.json.<random>.<pid>@<host>.journal" beside
// history.json, appended to before each file is touched and after each item
// is renamed (core/files/journal_records.h has its lines), and removed only
// once its batch is in history.json. A batch whose process was killed
// mid-way, or whose history could not be saved, leaves its journal behind;
// the next access of the history that can save turns it into a batch of the
// files it proves were renamed, so Undo can restore them. history.json
// itself keeps its format.
//
// A journal is held by its batch while the batch writes it (an flock, and
// its name's writer where the volume's locks fail or are not shared:
// platform/held_files.h); one it finds abandoned is written by no running
// process. One that ends with its "end" line is finished: its writer hands
// it over.
#pragma once

#include <string>
#include <vector>

#include "application/app_handle.h"
#include "core/files/history_records.h"
#include "core/files/rename_types.h"
#include "core/platform/unique_fd.h"

namespace reelwright::history {

class BatchJournal {
 public:
  // A new journal for a batch of `action`. When the configuration folder
  // cannot take one, the journal records nothing and the rename goes on.
  // Blocks on the disk.
  static BatchJournal start(const AppHandle& app, files::RenameAction action);

  BatchJournal(BatchJournal&&) noexcept = default;
  BatchJournal& operator=(BatchJournal&&) = delete;
  ~BatchJournal() = default;  // leaves the file: only `remove` takes it away

  // Right before the action touches the disk for `source` at `target` (each
  // attempt of an item; an auto-numbered one may try several targets).
  void before_action(const std::string& source, const std::string& target);
  // After an item ended renamed.
  void renamed(const files::RenameResult& result);
  // Every item finished: `batch` is the batch the journal now proves, with
  // its id and time.
  void finish(const files::HistoryBatch& batch);

  // Whether the journal holds every record given to it, so that the next
  // access of the history can record its batch.
  [[nodiscard]] bool intact() const { return !path_.empty() && intact_; }

  // Removes the journal, once its batch is recorded or given up.
  void remove();
  // Leaves the finished journal for the next access of the history and lets
  // go of its lock.
  void hand_over();

 private:
  BatchJournal(platform::UniqueFd fd, std::string path, files::RenameAction action);
  void write_line(const std::string& line);

  platform::UniqueFd fd_;
  std::string path_;  // empty: records nothing
  files::RenameAction action_;
  bool intact_ = true;
};

// The journals in the configuration folder that no running batch holds,
// each locked and turned into the batch it proves. Journals that prove
// nothing, or whose batch `stored` already holds, are removed at once; files
// that are not journals are left alone. Call holding the history lock.
class RecoveredJournals {
 public:
  static RecoveredJournals collect(const AppHandle& app,
                                   const std::vector<files::HistoryBatch>& stored);

  // The batches recovered, oldest first, none without entries.
  const std::vector<files::HistoryBatch>& batches() const { return batches_; }
  bool empty() const { return journals_.empty(); }
  // Removes the journals: call once a history holding their batches is saved.
  void remove();
  // Removes the journals whose batch is `batch`: call once it is undone.
  void remove_batch(const files::HistoryBatch& batch);

 private:
  struct Held {
    platform::UniqueFd fd;  // holds the journal's lock until it is removed
    std::string path;
  };
  std::vector<Held> journals_;  // journals_[i] proves batches_[i]
  std::vector<files::HistoryBatch> batches_;
};

}  // namespace reelwright::history
