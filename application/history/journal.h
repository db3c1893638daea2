// The journal of a rename batch: "history.json.<random>.<pid>@<host>.journal" beside
// history.json (core/files/journal_records.h has its lines). The record of
// each attempt is on the disk before the attempt touches a file: the
// records of the next group of items (256, doubling up to 4,096) are written
// ahead and flushed once, so a batch pays one flush per group, not per file. A line after each item
// is renamed follows, unflushed (the disk proves what it would say). The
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
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/app_handle.h"
#include "application/stores/store_file.h"
#include "core/common/result.h"
#include "core/files/history_records.h"
#include "core/files/journal_records.h"
#include "core/files/rename_types.h"
#include "core/platform/file_handle.h"
#include "core/platform/held_files.h"

namespace reelwright::history {

class BatchJournal {
 public:
  // A new journal beside the history store at `store` (its path, or why
  // there is none) for a batch of `action` over `items`, whose records it
  // writes ahead a group at a time. When the configuration folder cannot
  // take one, the journal records nothing and the rename goes on. Blocks on
  // the disk.
  static BatchJournal start(const Result<std::string>& store, files::RenameAction action,
                            const std::vector<files::RenamePlanItem>& items);

  // Items whose records one flush puts on the disk ahead of them: the
  // first group, and the largest the groups grow to.
  static constexpr std::size_t kGroup = 256;
  static constexpr std::size_t kLargestGroup = 4096;

  BatchJournal(BatchJournal&&) noexcept = default;
  BatchJournal& operator=(BatchJournal&&) = delete;
  ~BatchJournal() = default;  // leaves the file: only `remove` takes it away

  // Right before the action touches the disk for `source` at `target` (each
  // attempt of an item; an auto-numbered one may try several targets):
  // returns once its record is on the disk, written ahead with its group's
  // or, where the disk changed since (a target taken meanwhile, another
  // number tried), written now.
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
  BatchJournal(platform::FileHandle fd, std::string path, files::RenameAction action);
  void write_line(const std::string& line);
  // Writes the records of the group from plan_[ahead_] and flushes them.
  void write_group();
  // Whether the attempt is on the disk as written ahead (or before).
  bool take_recorded(const std::string& key, const files::AttemptEvidence& evidence);
  void flush();

  platform::FileHandle fd_;
  std::string path_;  // empty: records nothing
  files::RenameAction action_;
  bool intact_ = true;
  bool folder_synced_ = false;  // the journal's own name is on the disk
  // Each item's first attempt, (source, target), for the groups to come.
  std::vector<std::pair<std::string, std::string>> plan_;
  std::size_t ahead_ = 0;  // plan_[0, ahead_) is recorded
  std::size_t group_ = kGroup;
  // The attempts on the disk, by source "\0" target, with what they recorded.
  std::unordered_map<std::string, files::AttemptEvidence> recorded_;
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
