#include "application/history/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "application/stores/store_file.h"
#include "core/files/journal_records.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"
#include "core/platform/held_files.h"
#include "core/platform/path_text.h"

namespace reelwright::history {

namespace {

using files::HistoryBatch;
using files::RenameAction;
using platform::FileHandle;

// A journal's name is the store's file name, "." and eight hex digits, its
// writer ("." pid "@" host) and ".journal":
// "history.json.0c1d2e3f.4242@desk.journal".
constexpr std::string_view kJournalSuffix = ".journal";

// What the attempts a kill came in may have left: the placeholder between
// claiming a name and moving onto it, a copy's unfinished file, the old name
// of a move by hard link cut short (which goes, finishing the move). Only for
// a journal no running batch holds. The folders it touched, for the flush.
std::vector<std::string> clear_leftovers(const files::JournalContents& journal) {
  std::vector<std::string> folders;
  const auto clear = [&](std::string_view path) {
    std::string folder(platform::path_parent(path).value_or("."));
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
    // Unfinished copies, and what a killed take-away left (a claim, or the
    // old name of a move by hard link).
    platform::remove_abandoned_copies(folder);
    folders.push_back(std::move(folder));
  };
  for (const auto& attempt : journal.pending) {
    clear(attempt.target);
    clear(attempt.source);
    (void)platform::remove_dead_claim(attempt.target);
    if (journal.action == RenameAction::Move)
      (void)platform::finish_linked_move(attempt.source, attempt.target, attempt.evidence.source);
  }
  return folders;
}

std::uint64_t millis_of(long long nanos) {
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos) / 1000000;
}

// The batch a journal proves. A finished one names its id and time; one cut
// short takes both from the journal's last change, which stays put, so
// reading it again gives the very same batch.
HistoryBatch recovered_batch(const files::JournalContents& journal, const platform::FileInfo& st) {
  auto entries = files::proven_entries(journal);
  if (journal.end)
    return HistoryBatch{journal.end->id, journal.end->timestamp, journal.action,
                        std::move(entries)};
  const std::uint64_t when = millis_of(st.modified_ns);
  return files::batch_of(journal.action, std::move(entries), when, when);
}

// Leaves out of `batch` each entry that one of `later` lists too. Computed
// before the batch is compared with the stored ones, so a journal read again
// (a kill after its save) gives the batch as it was recorded.
void leave_out_later_entries(HistoryBatch& batch, const std::vector<const HistoryBatch*>& later) {
  if (later.empty()) return;
  std::unordered_set<std::string> listed;
  for (const HistoryBatch* b : later)
    for (const auto& entry : b->entries) listed.insert(entry.source + '\0' + entry.new_path);
  std::erase_if(batch.entries, [&](const files::HistoryEntry& entry) {
    return listed.contains(entry.source + '\0' + entry.new_path);
  });
}

}  // namespace

BatchJournal::BatchJournal(FileHandle fd, std::string path, RenameAction action)
    : fd_(std::move(fd)), path_(std::move(path)), action_(action) {}

BatchJournal BatchJournal::start(const Result<std::string>& store, RenameAction action) {
  if (!store) return BatchJournal(FileHandle(), {}, action);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = stores::new_store_file_name(*store, kJournalSuffix);
    auto fd = platform::create_held_file(path, platform::HeldAccess::append);
    if (!fd) {
      if (fd.error().kind == platform::Errc::exists) continue;
      break;
    }
    BatchJournal journal(std::move(*fd), std::move(path), action);
    // On the disk with the first group, before any file is touched.
    journal.pending_ = files::journal_header_line(action);
    return journal;
  }
  return BatchJournal(FileHandle(), {}, action);
}

namespace {

// What the journal gathers before it writes: one buffer, used again, in
// place of a group's whole text.
constexpr std::size_t kWriteChunk = std::size_t{256} << 10;

}  // namespace

void BatchJournal::write_pending() {
  if (path_.empty() || pending_.empty()) return;
  // Appended in order; a journal that cannot be written only loses its use
  // after a kill, never the rename.
  if (!platform::write_all(fd_, pending_)) intact_ = false;
  pending_.clear();
}

void BatchJournal::write_if_full() {
  if (pending_.size() >= kWriteChunk) write_pending();
}

void BatchJournal::flush() {
  if (!platform::sync_data(fd_)) intact_ = false;
  if (!folder_synced_) {
    // A new file's name reaches the disk with its folder.
    const std::string folder(platform::path_parent(path_).value_or("."));
    folder_synced_ = platform::sync_folder(folder).has_value();
    if (!folder_synced_) intact_ = false;
  }
}

void BatchJournal::write_flushed() {
  if (path_.empty()) return;
  write_pending();
  flush();
}

void BatchJournal::record_group(std::span<const files::ResolvedItem> group) {
  if (path_.empty()) return;
  // The "done" lines of the items before go first: a "done" closes the
  // attempts of its source written before it, and only those.
  for (const auto& item : group) {
    if (item.problem || item.after_own_group) continue;
    files::append_journal_attempt_line(pending_, item.source, item.target,
                                       files::attempt_evidence(action_, item));
    write_if_full();
  }
  write_flushed();
}

void BatchJournal::before_action(const files::Attempt& attempt) {
  if (path_.empty() || attempt.in_group_record) return;
  // Read now: the disk may have changed since the group began.
  files::append_journal_attempt_line(
      pending_, attempt.source, attempt.target,
      files::attempt_evidence(action_, attempt.source, attempt.target));
  write_flushed();
}

void BatchJournal::renamed(const files::RenameResult& result) {
  const auto* renamed = std::get_if<files::Renamed>(&result.outcome);
  if (!renamed || path_.empty()) return;
  // Written with the next records, or sooner once a chunk has gathered: the
  // disk proves what they say.
  files::append_journal_done_line(pending_, result.source, renamed->new_path);
  write_if_full();
}

void BatchJournal::finish(const HistoryBatch& batch) {
  if (path_.empty()) return;
  // On the disk before history.json holds the batch: a journal read again
  // after a power cut must name the batch as recorded, not a second one.
  pending_ += files::journal_end_line({batch.id, batch.timestamp});
  write_flushed();
}

void BatchJournal::remove() {
  if (path_.empty()) return;
  (void)platform::remove_file(path_);
  path_.clear();
  fd_ = FileHandle();
}

void BatchJournal::hand_over() {
  if (path_.empty()) return;
  write_pending();
  // On disk before the lock goes: the next access may read it at once.
  (void)platform::sync_data(fd_);
  path_.clear();
  fd_ = FileHandle();
}

std::vector<platform::AbandonedFile> take_abandoned_journals(const stores::StoreLock& lock) {
  return stores::take_abandoned_store_files(lock, kJournalSuffix);
}

RecoveredJournals RecoveredJournals::collect(std::vector<platform::AbandonedFile> abandoned,
                                             const std::vector<HistoryBatch>& stored,
                                             const HistoryBatch* newest) {
  RecoveredJournals found;
  for (auto& journal : abandoned) {
    const auto st = platform::opened_metadata(journal.fd);
    if (!st) continue;
    const auto contents = files::read_journal(journal.fd);
    if (!contents) {
      // Empty: a batch killed before its header was written, which holds
      // nothing to lose. Anything else that is no journal of ours stays.
      if (st->size == 0) (void)platform::remove_file(journal.path);
      continue;
    }
    auto touched = clear_leftovers(*contents);
    found.touched_.insert(found.touched_.end(), std::make_move_iterator(touched.begin()),
                          std::make_move_iterator(touched.end()));
    found.batches_.push_back(recovered_batch(*contents, *st));
    found.journals_.push_back(Held{std::move(journal.fd), std::move(journal.path)});
  }
  // Oldest first, each journal beside its batch.
  std::vector<std::size_t> order(found.batches_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return found.batches_[a].timestamp < found.batches_[b].timestamp;
  });
  // Newest first, so each leaves out what the ones after it list as they
  // will be recorded.
  for (auto i = order.rbegin(); i != order.rend(); ++i) {
    HistoryBatch& batch = found.batches_[*i];
    std::vector<const HistoryBatch*> later;
    if (newest) later.push_back(newest);
    for (const auto& b : stored)
      if (b.timestamp > batch.timestamp) later.push_back(&b);
    for (auto j = order.rbegin(); j != i; ++j)
      if (found.batches_[*j].timestamp > batch.timestamp) later.push_back(&found.batches_[*j]);
    leave_out_later_entries(batch, later);
  }
  RecoveredJournals sorted;
  sorted.touched_ = std::move(found.touched_);
  for (std::size_t i : order) {
    const bool recorded = std::any_of(stored.begin(), stored.end(), [&](const HistoryBatch& b) {
      return files::same_batch(b, found.batches_[i]);
    });
    if (found.batches_[i].entries.empty() || recorded) {
      // Nothing to add: a batch that renamed nothing, or one already in
      // history.json (the kill came after its save).
      (void)platform::remove_file(found.journals_[i].path);
      continue;
    }
    sorted.batches_.push_back(std::move(found.batches_[i]));
    sorted.journals_.push_back(std::move(found.journals_[i]));
  }
  return sorted;
}

std::vector<std::string> RecoveredJournals::folders() const {
  std::vector<std::string> all = touched_;
  for (const auto& batch : batches_) {
    auto of_batch = files::batch_folders(batch);
    all.insert(all.end(), std::make_move_iterator(of_batch.begin()),
               std::make_move_iterator(of_batch.end()));
  }
  return all;
}

void RecoveredJournals::remove() {
  for (auto& journal : journals_) (void)platform::remove_file(journal.path);
  journals_.clear();
  batches_.clear();
}

void RecoveredJournals::remove_batch(const HistoryBatch& batch) {
  for (std::size_t i = batches_.size(); i-- > 0;) {
    if (!files::same_batch(batches_[i], batch)) continue;
    (void)platform::remove_file(journals_[i].path);
    journals_.erase(journals_.begin() + static_cast<std::ptrdiff_t>(i));
    batches_.erase(batches_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace reelwright::history
