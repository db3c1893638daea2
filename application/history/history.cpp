#include "application/history/history.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "application/history/journal.h"
#include "application/history/undo.h"
#include "application/stores/store_file.h"
#include "core/files/rename_executor.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/held_files.h"

namespace reelwright::history {

namespace {

using files::HistoryBatch;
using files::HistoryEntry;
using stores::StoreFile;

bool history_text_accepted(std::string_view text) { return files::parse_history(text).has_value(); }

// Milliseconds since the Unix epoch; 0 for a clock set before it.
std::uint64_t now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(since).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

}  // namespace

namespace {

// The history as read, and which file it came from when that file was
// accepted, so the save that follows need not read it a second time.
struct Stored {
  std::vector<HistoryBatch> batches;
  std::optional<stores::StoreFileStamp> accepted;
};

Stored load_stored(const stores::StoreLock& lock) {
  stores::StoreFileStamp stamp;
  const auto text = stores::load_store_text(lock, &stamp);
  if (!text) return {};
  auto batches = files::parse_history(*text);
  if (!batches) return {};
  return {std::move(*batches), stamp};
}

// The history's text written into a new file piece by piece, with the
// failure that stopped it.
struct HistoryFileWriter {
  const platform::FileHandle& file;
  platform::OsStatus status;

  files::TextSink sink() {
    return [this](std::string_view piece) {
      status = platform::write_all(file, piece);
      return status.has_value();
    };
  }
};

Status save_stored(const stores::StoreLock& lock, const std::vector<HistoryBatch>& batches,
                   const std::optional<stores::StoreFileStamp>& accepted) {
  const auto write = [&](const platform::FileHandle& file) {
    HistoryFileWriter out{file, {}};
    // A failed piece leaves its error in the writer.
    (void)files::write_history_text(batches, files::HistoryLayout::Store, files::kHistoryByteBudget,
                                    out.sink());
    return out.status;
  };
  return stores::save_store_content(lock, write, history_text_accepted, accepted);
}

}  // namespace

void push_history_batch(std::vector<HistoryBatch>& batches, HistoryBatch batch) {
  if (batch.entries.empty()) return;
  batches.insert(batches.begin(), std::move(batch));
  files::keep_newest(batches);
}

namespace {

// The stored history with the batches of abandoned journals taken in, each
// where its time puts it among the stored ones (newest first).
struct Loaded {
  std::vector<HistoryBatch> batches;
  std::optional<stores::StoreFileStamp> accepted;
  RecoveredJournals recovered;
};

// `newest`: the batch about to be recorded, whose entries no recovered one
// may list again.
Loaded load_with_journals(const stores::StoreLock& lock,
                          std::vector<platform::AbandonedFile> abandoned,
                          const HistoryBatch* newest = nullptr) {
  auto stored = load_stored(lock);
  auto recovered = RecoveredJournals::collect(std::move(abandoned), stored.batches, newest);
  Loaded loaded{std::move(stored.batches), stored.accepted, std::move(recovered)};
  for (const auto& batch : loaded.recovered.batches()) files::insert_by_time(loaded.batches, batch);
  return loaded;
}

// Saves `loaded` with its changes; the journals taken in go once it is saved,
// what their batches and recovery changed on the disk flushed first, so a
// power cut never leaves a batch recorded whose files are not where it says.
// A journal whose files could not be flushed stays, still proving its batch.
Status save_with_journals(const stores::StoreLock& lock, Loaded& loaded) {
  Status flushed;
  if (!loaded.recovered.empty()) flushed = platform::sync_volumes(loaded.recovered.folders());
  auto saved = save_stored(lock, loaded.batches, loaded.accepted);
  if (saved && flushed) loaded.recovered.remove();
  return saved;
}

// The batch of a plan's renamed results, its id and time read from the clock.
HistoryBatch new_batch(const std::vector<files::RenameResult>& results,
                       files::RenameAction action) {
  auto entries = files::renamed_entries(results);
  if (entries.empty()) return HistoryBatch{{}, 0, action, {}};
  const std::uint64_t id_millis = now_millis();
  return files::batch_of(action, std::move(entries), id_millis, now_millis());
}

// Records the batches that killed renames left in their journals before
// this one moves anything: a journal's unfinished records are proven by
// what the disk shows, and the disk must then show only what their own batch
// did, never this batch's moves of the same files onto the same names.
// Only when the lock is free at once: while another access holds it, the
// batch goes on, and its record leaves out of those batches what it lists
// itself (RecoveredJournals::collect).
void take_in_abandoned_journals(const AppHandle& app, const Result<std::string>& store) {
  if (!store) return;
  AppHandle at_once = app;
  at_once.store_lock_wait = std::chrono::milliseconds(0);
  auto lock = stores::lock_store(at_once, StoreFile::History, *store);
  if (!lock) return;
  auto abandoned = take_abandoned_journals(*lock);
  if (abandoned.empty()) return;
  auto loaded = load_with_journals(*lock, std::move(abandoned));
  if (!loaded.recovered.empty()) (void)save_with_journals(*lock, loaded);
}

struct Recording {
  Status status;
  bool pending = false;  // not saved, but kept in its journal
  Status flushed;        // the renames reached the disk
};

// Records `batch`. Its journal, if any, goes once the batch is saved; when
// it cannot be saved now, the journal keeps it for the next access of the
// history that can save.
Recording record_batch(const AppHandle& app, Result<std::string> store, HistoryBatch batch,
                       BatchJournal* journal) {
  if (batch.entries.empty()) {
    if (journal) journal->remove();
    return {};
  }
  // The renames on the disk before the journal says the batch is finished,
  // the history says so and the journal goes.
  Status flushed = platform::sync_volumes(files::batch_folders(batch));
  if (journal) journal->finish(batch);
  auto lock = store ? stores::lock_store(app, StoreFile::History, std::move(*store))
                    : Result<stores::StoreLock>(fail(store.error()));
  Status saved;
  if (!lock) {
    saved = fail(lock.error());
  } else {
    auto loaded = load_with_journals(*lock, take_abandoned_journals(*lock), &batch);
    push_history_batch(loaded.batches, std::move(batch));
    saved = save_with_journals(*lock, loaded);
  }
  if (saved) {
    if (journal) journal->remove();  // still under the lock: never seen twice
    return {{}, false, std::move(flushed)};
  }
  if (journal && journal->intact()) {
    journal->hand_over();
    return {std::move(saved), true, std::move(flushed)};
  }
  if (journal) journal->remove();
  return {std::move(saved), false, std::move(flushed)};
}

}  // namespace

namespace {

// About what a job of `items` allocates from the heap: its plan, its
// results, its batch and the batch's text in history.json (each a few paths
// long), beside the allocator's own bytes.
std::size_t burst_bytes(const std::vector<files::RenamePlanItem>& items) {
  std::size_t bytes = 0;
  for (const auto& item : items) bytes += 6 * (item.source.size() + item.new_name.size()) + 512;
  return bytes;
}

}  // namespace

RecordedRename rename_and_record(const AppHandle& app, std::vector<files::RenamePlanItem> items,
                                 files::RenameAction action, files::ConflictPolicy conflict) {
  // Megabytes of fresh memory for a large batch, mapped in a few calls
  // rather than faulted in page by page.
  (void)platform::warm_heap(burst_bytes(items));
  // The store's path, made once for the journal and the record.
  auto store = stores::history_file_path(app);
  take_in_abandoned_journals(app, store);
  // The plan worked out once; the items themselves are let go of at once.
  auto resolved = files::resolve_plan(std::move(items), files::SourcePaths::Text);
  auto journal = BatchJournal::start(store, action);
  RecordedRename done;
  platform::reserve_mapped(done.results, resolved.size());
  files::RenameHooks hooks{
      [&](files::RenameResult result) {
        journal.renamed(result);
        done.results.push_back(std::move(result));
      },
      [&](std::span<const files::ResolvedItem> group) { journal.record_group(group); },
      [&](const files::Attempt& attempt) { journal.before_action(attempt); }};
  files::execute_rename_plan(std::move(resolved), action, conflict, hooks);
  auto recorded = record_batch(app, std::move(store), new_batch(done.results, action), &journal);
  done.history = std::move(recorded.status);
  done.pending = recorded.pending;
  done.flushed = std::move(recorded.flushed);
  return done;
}

std::vector<HistoryBatch> list_rename_history(const AppHandle& app) {
  auto lock = stores::lock_store(app, StoreFile::History);
  if (!lock) {
    // Saves replace the file whole, so it reads whole even unlocked.
    const auto path = stores::history_file_path(app);
    if (const auto text = path ? stores::read_store_text(*path) : std::nullopt)
      if (auto batches = files::parse_history(*text)) return std::move(*batches);
    return {};
  }
  auto loaded = load_with_journals(*lock, take_abandoned_journals(*lock));
  // Shown now, and kept in the journals if unsaved.
  if (!loaded.recovered.empty()) (void)save_with_journals(*lock, loaded);
  return std::move(loaded.batches);
}

Result<std::vector<files::UndoResult>> undo_rename_batch(const AppHandle& app,
                                                         std::string_view batch_id) {
  auto lock = stores::lock_store(app, StoreFile::History);
  if (!lock) return fail(lock.error());
  auto loaded = load_with_journals(*lock, take_abandoned_journals(*lock));
  auto& batches = loaded.batches;
  const auto found = std::find_if(batches.begin(), batches.end(),
                                  [&](const HistoryBatch& b) { return b.id == batch_id; });
  if (found == batches.end()) return fail("That rename batch isn't in the history log anymore.");
  // The files move back first and the batch leaves the history only then:
  // an undo cut short, or one whose save fails, leaves the batch recorded,
  // and running it again finishes it (entries already back are harmless).
  auto results = undo_batch_entries(*found);
  const auto folders = files::batch_folders(*found);
  // What an undo killed before left of a move back by hard link.
  for (const auto& folder : folders) platform::remove_abandoned_take_aways(folder);
  // The files back on the disk before the history forgets the batch; where
  // a volume lost a write the batch stays, and Undo again finishes it.
  if (auto flushed = platform::sync_volumes(folders); !flushed) return fail(flushed.error());
  // A batch that only a journal held is gone with it, saved or not.
  loaded.recovered.remove_batch(*found);
  batches.erase(found);
  if (auto saved = save_with_journals(*lock, loaded); !saved) return fail(saved.error());
  return results;
}

}  // namespace reelwright::history
