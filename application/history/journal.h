// The journal of a rename batch while it runs: "history.json.<random>.journal"
// beside history.json, appended to before each file is touched and after each
// item is renamed, and removed once the batch is in history.json. A batch
// whose process was killed mid-way leaves its journal behind; the next access
// of the history turns it into a batch of the files it proves were renamed,
// so Undo can restore them. history.json itself keeps its format.
//
// A journal is held under an flock by its batch for as long as it runs:
// one whose lock can be taken belongs to no running process.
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
  // Removes the journal, once its batch is recorded or given up.
  void remove();

 private:
  BatchJournal(platform::UniqueFd fd, std::string path, files::RenameAction action);
  void write_line(const std::string& line);

  platform::UniqueFd fd_;
  std::string path_;  // empty: records nothing
  files::RenameAction action_;
};

// The journals in the configuration folder that no running batch holds,
// each locked and turned into the batch it proves (none when it proves no
// file renamed). Call holding the history lock; afterwards `finish`.
class RecoveredJournals {
 public:
  static RecoveredJournals collect(const AppHandle& app);

  // The batches recovered, oldest first, none without entries.
  const std::vector<files::HistoryBatch>& batches() const { return batches_; }
  bool empty() const { return journals_.empty(); }
  // Removes the journals: call once a history holding their batches is
  // saved, or at once when they proved nothing.
  void remove();

 private:
  struct Held {
    platform::UniqueFd fd;  // holds the journal's lock until it is removed
    std::string path;
  };
  std::vector<Held> journals_;
  std::vector<files::HistoryBatch> batches_;
};

}  // namespace reelwright::history
