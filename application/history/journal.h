// The journal of a rename batch: "history.json.<random>.<pid>@<host>.journal" beside
// history.json (core/files/journal_records.h has its lines). The record of
// each attempt is on the disk before the attempt touches a file: the
// executor's groups (core/files/rename_executor.h) are recorded whole, each
// item with what its group read of its files, and flushed once, so a batch
// pays one flush per group, not per file; an attempt the group's record
// does not hold (another number tried, a replacing one) is recorded and
// flushed on its own. A line after each item is renamed follows, written
// with the next group's records (the disk proves what it would say). The
// journal is removed only once its batch is in history.json. A batch whose process was killed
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

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/app_handle.h"
#include "application/stores/store_file.h"
#include "core/common/result.h"
#include "core/files/history_records.h"
#include "core/files/journal_records.h"
#include "core/files/rename_executor.h"
#include "core/files/rename_types.h"
#include "core/platform/file_handle.h"
#include "core/platform/held_files.h"

namespace reelwright::history {

class BatchJournal {
 public:
  // A new journal beside the history store at `store` (its path, or why
  // there is none) for a batch of `action`. When the configuration folder
  // cannot take one, the journal records nothing and the rename goes on.
  // Blocks on the disk.
  static BatchJournal start(const Result<std::string>& store, files::RenameAction action);

  BatchJournal(BatchJournal&&) noexcept = default;
  BatchJournal& operator=(BatchJournal&&) = delete;
  ~BatchJournal() = default;  // leaves the file: only `remove` takes it away

  // Before any item of the group touches the disk: returns once the record
  // of each item's planned attempt, with what the group read of its files,
  // is on the disk (an item whose files its own group changes is recorded
  // when it comes).
  void record_group(std::span<const files::ResolvedItem> group);
  // Right before an attempt touches the disk: returns at once for one the
  // group's record holds, and once its record is on the disk for any other.
  void before_action(const files::Attempt& attempt);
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
  BatchJournal(platform::FileHandle fd, std::string path, files::RenameAction action);
  // Writes what waits once a chunk of it has gathered, so that a group of
  // thousands of records is never held whole.
  void write_if_full();
  // Writes everything waiting, then flushes.
  void write_flushed();
  void write_pending();
  void flush();

  platform::FileHandle fd_;
  std::string path_;  // empty: records nothing
  files::RenameAction action_;
  bool intact_ = true;
  bool folder_synced_ = false;  // the journal's own name is on the disk
  std::string pending_;         // lines not written yet, "done" ones first
};

// The journals beside the locked history store that no running batch
// holds, each taken (locked) for recovery, in name order. Blocks on the disk.
[[nodiscard]] std::vector<platform::AbandonedFile> take_abandoned_journals(
    const stores::StoreLock& lock);

// The journals taken by take_abandoned_journals, each turned into the batch
// it proves, what their killed attempts left cleared away (a claim, an
// unfinished copy, the old name of a move by hard link) and flushed.
// Journals that prove nothing, or whose batch `stored` already holds, are
// removed at once; files that are not journals are left alone. A recovered
// batch leaves out every entry that a later batch lists (a later one of
// `stored`, of the journals, or `newest`, the batch about to be recorded):
// the disk shows a file's move once, and a later batch's move of the same
// file onto the same name must not prove an earlier batch's record of it.
class RecoveredJournals {
 public:
  static RecoveredJournals collect(std::vector<platform::AbandonedFile> abandoned,
                                   const std::vector<files::HistoryBatch>& stored,
                                   const files::HistoryBatch* newest = nullptr);

  // The batches recovered, oldest first, none without entries.
  const std::vector<files::HistoryBatch>& batches() const { return batches_; }
  bool empty() const { return journals_.empty(); }
  // The folders whose volumes hold what recovery changed and what the
  // batches moved: flushed before their journals go (platform::sync_volumes).
  std::vector<std::string> folders() const;
  // Removes the journals: call once a history holding their batches is saved.
  void remove();
  // Removes the journals whose batch is `batch`: call once it is undone.
  void remove_batch(const files::HistoryBatch& batch);

 private:
  struct Held {
    platform::FileHandle fd;  // holds the journal's lock until it is removed
    std::string path;
  };
  std::vector<Held> journals_;  // journals_[i] proves batches_[i]
  std::vector<files::HistoryBatch> batches_;
  std::vector<std::string> touched_;  // folders recovery changed
};

}  // namespace reelwright::history
