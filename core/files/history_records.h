// The records of the rename history (history.json) and of undoing a batch.
#pragma once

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

// Reads history.json's text: one array of batches. Every member is required;
// other keys are skipped; a repeated member, a wrong type (a null, a negative
// or fractional timestamp), an unknown action or any bad element makes the
// whole text unreadable, with a short reason.
[[nodiscard]] Result<std::vector<HistoryBatch>> parse_history(std::string_view text);

}  // namespace reelwright::files
