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

Stored load_stored(const AppHandle& app) {
  stores::StoreFileStamp stamp;
  const auto text = stores::load_store_text(app, StoreFile::History, &stamp);
  if (!text) return {};
  auto batches = files::parse_history(*text);
  if (!batches) return {};
  return {std::move(*batches), stamp};
}

Status save_stored(const AppHandle& app, const std::vector<HistoryBatch>& batches,
                   const std::optional<stores::StoreFileStamp>& accepted) {
  return stores::save_store_text(
      app, StoreFile::History,
      files::history_text(batches, files::HistoryLayout::Store, kHistoryByteBudget),
      history_text_accepted, accepted);
}

}  // namespace

std::vector<HistoryBatch> load_history(const AppHandle& app) {
  return std::move(load_stored(app).batches);
}

Status save_history(const AppHandle& app, const std::vector<HistoryBatch>& batches) {
  return save_stored(app, batches, std::nullopt);
}

void push_history_batch(std::vector<HistoryBatch>& batches, HistoryBatch batch) {
  if (batch.entries.empty()) return;
  batches.insert(batches.begin(), std::move(batch));
  if (batches.size() > kHistoryLimit) batches.resize(kHistoryLimit);
}

namespace {

// The stored history with the batches of abandoned journals taken in, each
// where its time puts it among the stored ones (newest first).
struct Loaded {
  std::vector<HistoryBatch> batches;
  std::optional<stores::StoreFileStamp> accepted;
  RecoveredJournals recovered;
};

Loaded load_with_journals(const AppHandle& app) {
  auto stored = load_stored(app);
  Loaded loaded{std::move(stored.batches), stored.accepted, RecoveredJournals::collect(app)};
  for (const auto& batch : loaded.recovered.batches()) {
    const auto at =
        std::find_if(loaded.batches.begin(), loaded.batches.end(),
                     [&](const HistoryBatch& b) { return b.timestamp <= batch.timestamp; });
    loaded.batches.insert(at, batch);
  }
  if (loaded.batches.size() > kHistoryLimit) loaded.batches.resize(kHistoryLimit);
  return loaded;
}

// Saves `loaded` with its changes; the journals taken in go once it is saved.
Status save_with_journals(const AppHandle& app, Loaded& loaded) {
  auto saved = save_stored(app, loaded.batches, loaded.accepted);
  if (saved) loaded.recovered.remove();
  return saved;
}

HistoryBatch batch_of(const std::vector<files::RenameResult>& results, files::RenameAction action) {
  HistoryBatch batch;
  batch.action = action;
  for (const auto& result : results)
    if (const auto* renamed = std::get_if<files::Renamed>(&result.outcome))
      batch.entries.push_back(HistoryEntry{result.source, renamed->new_path});
  if (batch.entries.empty()) return batch;
  batch.id = fmt::format("batch-{}", now_millis());
  batch.timestamp = now_millis();
  return batch;
}

// Records `batch`; its journal, if any, goes whatever the outcome: the batch
// is then in the history, or the caller says it is not.
Status record_batch(const AppHandle& app, HistoryBatch batch, BatchJournal* journal) {
  if (batch.entries.empty()) {
    if (journal) journal->remove();
    return {};
  }
  auto lock = stores::lock_store(app, StoreFile::History);
  if (!lock) {
    if (journal) journal->remove();
    return fail(lock.error());
  }
  auto loaded = load_with_journals(app);
  push_history_batch(loaded.batches, std::move(batch));
  auto saved = save_with_journals(app, loaded);
  if (journal) journal->remove();
  return saved;
}

}  // namespace

Status append_history_batch(const AppHandle& app, const std::vector<files::RenameResult>& results,
                            files::RenameAction action) {
  return record_batch(app, batch_of(results, action), nullptr);
}

RecordedRename rename_and_record(const AppHandle& app, std::vector<files::RenamePlanItem> items,
                                 files::RenameAction action, files::ConflictPolicy conflict) {
  auto journal = BatchJournal::start(app, action);
  RecordedRename done;
  done.results.reserve(items.size());
  files::execute_rename_plan(
      items, action, conflict,
      [&](files::RenameResult result) {
        journal.renamed(result);
        done.results.push_back(std::move(result));
      },
      [&](const std::string& source, const std::string& target) {
        journal.before_action(source, target);
      });
  std::vector<files::RenamePlanItem>().swap(items);
  done.history = record_batch(app, batch_of(done.results, action), &journal);
  return done;
}

std::vector<HistoryBatch> list_rename_history(const AppHandle& app) {
  auto lock = stores::lock_store(app, StoreFile::History);
  // Saves replace the file whole, so it reads whole even unlocked.
  if (!lock) return load_history(app);
  auto loaded = load_with_journals(app);
  if (!loaded.recovered.empty()) {
    if (loaded.recovered.batches().empty())
      loaded.recovered.remove();
    else
      (void)save_with_journals(app, loaded);  // shown now, kept in the journals if unsaved
  }
  return std::move(loaded.batches);
}

Result<std::vector<files::UndoResult>> undo_rename_batch(const AppHandle& app,
                                                         std::string_view batch_id) {
  auto lock = stores::lock_store(app, StoreFile::History);
  if (!lock) return fail(lock.error());
  auto loaded = load_with_journals(app);
  auto& batches = loaded.batches;
  const auto found = std::find_if(batches.begin(), batches.end(),
                                  [&](const HistoryBatch& b) { return b.id == batch_id; });
  if (found == batches.end()) return fail("That rename batch isn't in the history log anymore.");
  // The files move back first and the batch leaves the history only then:
  // an undo cut short, or one whose save fails, leaves the batch recorded,
  // and running it again finishes it (entries already back are harmless).
  auto results = undo_batch_entries(*found);
  batches.erase(found);
  if (auto saved = save_with_journals(app, loaded); !saved) return fail(saved.error());
  return results;
}

}  // namespace reelwright::history
