// The records of the rename history (history.json) and of undoing a batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/common/result.h"
#include "core/files/rename_types.h"

namespace reelwright::files {

// One renamed file: where it was (the plan's source as given) and where the
// rename put it.
struct HistoryEntry {
  std::string source;
  std::string new_path;
};

// One carried-out plan. `id` is "batch-" and the creation time in
// milliseconds since the Unix epoch; ids are not unique.
struct HistoryBatch {
  std::string id;
  std::uint64_t timestamp = 0;
  RenameAction action = RenameAction::Move;
  std::vector<HistoryEntry> entries;
};

// The rules every batch follows, wherever it is made: the history keeps the
// newest 50 batches, and a batch's id is "batch-" and a time in
// milliseconds since the Unix epoch.
inline constexpr std::size_t kHistoryLimit = 50;
// history.json is kept within this many bytes by dropping its oldest batches
// (as the 50-batch rule does), never the newest: a one-file rename reads and
// writes the whole file, and so does every listing. About five batches of
// 100,000 files with long paths fit. Every store file written reads back,
// whatever its size.
inline constexpr std::size_t kHistoryByteBudget = std::size_t{256} << 20;
[[nodiscard]] std::string batch_id(std::uint64_t millis);

// The batch of `entries`: its id from the time `id_millis`, its timestamp
// `timestamp_millis` (the two are read from the clock one after the other).
[[nodiscard]] HistoryBatch batch_of(RenameAction action, std::vector<HistoryEntry> entries,
                                    std::uint64_t id_millis, std::uint64_t timestamp_millis);

// The entries of a plan's "renamed" results, in plan order.
[[nodiscard]] std::vector<HistoryEntry> renamed_entries(const std::vector<RenameResult>& results);

// Puts `batch` among `batches` (newest first) where its time goes, before
// the stored batches of the same time, and keeps the newest kHistoryLimit.
// A batch without entries is dropped and the list stays as it was.
void insert_by_time(std::vector<HistoryBatch>& batches, HistoryBatch batch);

// Keeps the newest kHistoryLimit of `batches` (newest first).
void keep_newest(std::vector<HistoryBatch>& batches);

// Whether two batches are one: the same id, time, action and entries.
// The folders of every entry's source and new path, each once: where the
// batch changed the disk.
[[nodiscard]] std::vector<std::string> batch_folders(const HistoryBatch& batch);

[[nodiscard]] bool same_batch(const HistoryBatch& a, const HistoryBatch& b);

struct Reverted {
  std::string restored_path;
};
// SkippedConflict: something else now occupies the entry's source.
using UndoOutcome = std::variant<Reverted, SkippedConflict, Failed>;

struct UndoResult {
  std::string source;  // the entry's newPath: where the file was before the undo
  UndoOutcome outcome;
};

// Members in the order id, timestamp, action, entries / source, newPath.
[[nodiscard]] nlohmann::ordered_json to_json(const HistoryBatch& batch);
[[nodiscard]] nlohmann::ordered_json to_json(const std::vector<HistoryBatch>& batches);
[[nodiscard]] nlohmann::ordered_json to_json(const UndoOutcome& outcome);
[[nodiscard]] nlohmann::ordered_json to_json(const std::vector<UndoResult>& results);

// How history text is laid out: the store layout of history.json (two-space
// indent, no final line feed) or compact, as the page receives the listing.
enum class HistoryLayout { Store, Compact };

// The text of `batches`: the very bytes the store writer (or compact JSON)
// gives for to_json(batches), written directly, as a history can hold
// hundreds of thousands of entries. Past `budget` bytes the oldest batches
// are left out; the newest is always written, however long.
[[nodiscard]] std::string history_text(const std::vector<HistoryBatch>& batches,
                                       HistoryLayout layout,
                                       std::size_t budget = static_cast<std::size_t>(-1));

// Takes a history text piece by piece, in order: false when it could not
// take one, which ends the writing.
using TextSink = std::function<bool(std::string_view piece)>;

// history_text's very bytes, handed to `sink` in pieces of a few hundred
// KiB, so that a history of hundreds of thousands of entries is never one
// text in memory. False when the sink failed.
[[nodiscard]] bool write_history_text(const std::vector<HistoryBatch>& batches,
                                      HistoryLayout layout, std::size_t budget,
                                      const TextSink& sink);

// Reads history.json's text: one array of batches. Every member is required;
// other keys are skipped; a repeated member, a wrong type (a null, a negative
// or fractional timestamp), an unknown action or any bad element makes the
// whole text unreadable, with a short reason.
[[nodiscard]] Result<std::vector<HistoryBatch>> parse_history(std::string_view text);

// The two readers parse_history is made of, so that a fuzz target holds them
// to one answer: the field tables, which decide, and the reader of the very
// shape the program writes, which gives up (none) on anything else and
// whose every answer the field tables give too.
[[nodiscard]] Result<std::vector<HistoryBatch>> parse_history_by_fields(std::string_view text);
[[nodiscard]] std::optional<std::vector<HistoryBatch>> parse_history_shape(std::string_view text);

}  // namespace reelwright::files
