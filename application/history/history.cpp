#include "application/history/history.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "application/history/undo.h"
#include "application/stores/store_file.h"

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

std::vector<HistoryBatch> load_history(const AppHandle& app) {
  const auto text = stores::load_store_text(app, StoreFile::History);
  if (!text) return {};
  auto batches = files::parse_history(*text);
  if (!batches) return {};
  return std::move(*batches);
}

Status save_history(const AppHandle& app, const std::vector<HistoryBatch>& batches) {
  return stores::save_store_value(app, StoreFile::History, files::to_json(batches),
                                  history_text_accepted);
}

void push_history_batch(std::vector<HistoryBatch>& batches, HistoryBatch batch) {
  if (batch.entries.empty()) return;
  batches.insert(batches.begin(), std::move(batch));
  if (batches.size() > kHistoryLimit) batches.resize(kHistoryLimit);
}

void append_history_batch(const AppHandle& app, const std::vector<files::RenameResult>& results,
                          files::RenameAction action) {
  HistoryBatch batch;
  batch.action = action;
  for (const auto& result : results)
    if (const auto* renamed = std::get_if<files::Renamed>(&result.outcome))
      batch.entries.push_back(HistoryEntry{result.source, renamed->new_path});
  if (batch.entries.empty()) return;
  batch.id = fmt::format("batch-{}", now_millis());
  batch.timestamp = now_millis();

  const auto lock = stores::lock_store(app, StoreFile::History);
  auto batches = load_history(app);
  push_history_batch(batches, std::move(batch));
  // The files are renamed whatever happens here; a lost record is the lesser harm.
  (void)save_history(app, batches);
}

std::vector<HistoryBatch> list_rename_history(const AppHandle& app) {
  const auto lock = stores::lock_store(app, StoreFile::History);
  return load_history(app);
}

Result<std::vector<files::UndoResult>> undo_rename_batch(const AppHandle& app,
                                                         std::string_view batch_id) {
  const auto lock = stores::lock_store(app, StoreFile::History);
  auto batches = load_history(app);
  const auto found = std::find_if(batches.begin(), batches.end(),
                                  [&](const HistoryBatch& b) { return b.id == batch_id; });
  if (found == batches.end()) return fail("That rename batch isn't in the history log anymore.");
  // The files move back first and the batch leaves the history only then:
  // an undo cut short, or one whose save fails, leaves the batch recorded,
  // and running it again finishes it (entries already back are harmless).
  auto results = undo_batch_entries(*found);
  batches.erase(found);
  if (auto saved = save_history(app, batches); !saved) return fail(saved.error());
  return results;
}

}  // namespace reelwright::history
