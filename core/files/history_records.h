// The records of the rename history (history.json) and of undoing a batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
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

// Reads history.json's text: one array of batches. Every member is required;
// other keys are skipped; a repeated member, a wrong type (a null, a negative
// or fractional timestamp), an unknown action or any bad element makes the
// whole text unreadable, with a short reason.
[[nodiscard]] Result<std::vector<HistoryBatch>> parse_history(std::string_view text);

}  // namespace reelwright::files
