#include "application/history/journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <numeric>
#include <string_view>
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
using platform::UniqueFd;

// A journal's name is the store's file name, "." and eight hex digits, its
// writer ("." pid "@" host) and ".journal":
// "history.json.0c1d2e3f.4242@desk.journal".
platform::HeldName journal_shape(const std::string& dotted_store_name) {
  return platform::HeldName{dotted_store_name, ".journal"};
}

// What the attempt a kill came in may have left at its target: the
// placeholder between claiming the name and moving onto it (while it is
// still the claim of the file this journal recorded), a copy's unfinished
// file. Only for a journal no running batch holds.
void clear_leftovers(const files::JournalContents& journal) {
  for (const auto& attempt : journal.pending) {
    if (journal.action == RenameAction::Copy)
      platform::remove_abandoned_copies(
          std::string(platform::path_parent(attempt.target).value_or(".")));
    const auto& e = attempt.evidence;
    if (e.source_device != 0 || e.source_inode != 0)
      (void)platform::remove_claim(attempt.target, e.source_device, e.source_inode);
  }
}

std::uint64_t millis_of(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
         static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

// The batch a journal proves. A finished one names its id and time; one cut
// short takes both from the journal's last change, which stays put, so
// reading it again gives the very same batch.
HistoryBatch recovered_batch(const files::JournalContents& journal, const struct stat& st) {
  auto entries = files::proven_entries(journal);
  if (journal.end)
    return HistoryBatch{journal.end->id, journal.end->timestamp, journal.action,
                        std::move(entries)};
  const std::uint64_t when = millis_of(st.st_mtim);
  return files::batch_of(journal.action, std::move(entries), when, when);
}

}  // namespace

BatchJournal::BatchJournal(UniqueFd fd, std::string path, RenameAction action)
    : fd_(std::move(fd)), path_(std::move(path)), action_(action) {}

BatchJournal BatchJournal::start(const AppHandle& app, RenameAction action) {
  const auto store = stores::history_file_path(app);
  if (!store) return BatchJournal(UniqueFd(-1), {}, action);
  const std::string folder(platform::path_parent(*store).value_or("."));
  // The shape views this text: it lives as long as the shape is used.
  const std::string dotted =
      std::string(platform::path_file_name(*store).value_or("history.json")) + ".";
  const auto shape = journal_shape(dotted);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = platform::path_join(folder, platform::new_held_name(shape));
    auto fd = platform::create_held_file(path, O_WRONLY | O_APPEND, 0600);
    if (!fd) {
      if (fd.error().code == EEXIST) continue;
      break;
    }
    BatchJournal journal(std::move(*fd), std::move(path), action);
    journal.write_line(files::journal_header_line(action));
    return journal;
  }
  return BatchJournal(UniqueFd(-1), {}, action);
}

void BatchJournal::write_line(const std::string& line) {
  if (path_.empty()) return;
  // One write per record, appended whole; a journal that cannot be written
  // only loses its use after a kill, never the rename.
  if (!platform::write_all(fd_.get(), line)) intact_ = false;
}

void BatchJournal::before_action(const std::string& source, const std::string& target) {
  if (path_.empty()) return;
  write_line(files::journal_attempt_line(
      {source, target, files::attempt_evidence(action_, source, target)}));
}

void BatchJournal::renamed(const files::RenameResult& result) {
  const auto* renamed = std::get_if<files::Renamed>(&result.outcome);
  if (!renamed || path_.empty()) return;
  write_line(files::journal_done_line(result.source, renamed->new_path));
}

void BatchJournal::finish(const HistoryBatch& batch) {
  write_line(files::journal_end_line({batch.id, batch.timestamp}));
}

void BatchJournal::remove() {
  if (path_.empty()) return;
  (void)platform::remove_file(path_);
  path_.clear();
  fd_ = UniqueFd(-1);
}

void BatchJournal::hand_over() {
  if (path_.empty()) return;
  // On disk before the lock goes: the next access may read it at once.
  (void)::fsync(fd_.get());
  path_.clear();
  fd_ = UniqueFd(-1);
}

RecoveredJournals RecoveredJournals::collect(const AppHandle& app,
                                             const std::vector<HistoryBatch>& stored) {
  RecoveredJournals found;
  const auto store = stores::history_file_path(app);
  if (!store) return found;
  const std::string folder(platform::path_parent(*store).value_or("."));
  // The shape views this text: it lives as long as the shape is used.
  const std::string dotted =
      std::string(platform::path_file_name(*store).value_or("history.json")) + ".";
  const auto shape = journal_shape(dotted);
  for (auto& abandoned : platform::take_abandoned_files(
           folder.empty() ? "." : folder,
           [&](std::string_view name) { return platform::is_held_name(name, shape); })) {
    UniqueFd* held = &abandoned.fd;
    std::string& path = abandoned.path;
    struct stat st;
    if (::fstat(held->get(), &st) != 0) continue;
    const auto contents = files::read_journal(held->get());
    if (!contents) {
      // Empty: a batch killed before its header was written, which holds
      // nothing to lose. Anything else that is no journal of ours stays.
      if (st.st_size == 0) (void)platform::remove_file(path);
      continue;
    }
    clear_leftovers(*contents);
    HistoryBatch batch = recovered_batch(*contents, st);
    const bool recorded = std::any_of(stored.begin(), stored.end(), [&](const HistoryBatch& b) {
      return files::same_batch(b, batch);
    });
    if (batch.entries.empty() || recorded) {
      // Nothing to add: a batch that renamed nothing, or one already in
      // history.json (the kill came after its save).
      (void)platform::remove_file(path);
      continue;
    }
    found.batches_.push_back(std::move(batch));
    found.journals_.push_back(Held{std::move(*held), std::move(path)});
  }
  // Oldest first, each journal beside its batch.
  std::vector<std::size_t> order(found.batches_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return found.batches_[a].timestamp < found.batches_[b].timestamp;
  });
  RecoveredJournals sorted;
  for (std::size_t i : order) {
    sorted.batches_.push_back(std::move(found.batches_[i]));
    sorted.journals_.push_back(std::move(found.journals_[i]));
  }
  return sorted;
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
