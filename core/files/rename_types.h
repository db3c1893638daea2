// The records of a rename plan and its per-item results.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/common/spelling.h"

namespace reelwright::files {

// One planned rename. `new_name` is relative to the source's folder, the
// extension included; "/" separates subfolders, which are made on demand.
struct RenamePlanItem {
  std::string source;
  std::string new_name;
};

enum class RenameAction { Move, Copy, Symlink };
enum class ConflictPolicy { Skip, AutoNumber, Override };

// How history, the journal, the command line and the page spell them.
inline constexpr Spelling<RenameAction> kRenameActionSpellings[] = {
    {"move", RenameAction::Move}, {"copy", RenameAction::Copy}, {"symlink", RenameAction::Symlink}};
inline constexpr Spelling<ConflictPolicy> kConflictPolicySpellings[] = {
    {"skip", ConflictPolicy::Skip},
    {"autoNumber", ConflictPolicy::AutoNumber},
    {"override", ConflictPolicy::Override}};

// The tables' text of a value, and the value of a text (none for any other
// text; letter case counts).
[[nodiscard]] std::string_view rename_action_text(RenameAction action);
[[nodiscard]] std::optional<RenameAction> parse_rename_action(std::string_view text);
[[nodiscard]] std::string_view conflict_policy_text(ConflictPolicy policy);

struct Renamed {
  std::string new_path;
};
struct Unchanged {};
struct SkippedConflict {
  std::string existing_path;
};
struct Failed {
  std::string error;
};
using RenameOutcome = std::variant<Renamed, Unchanged, SkippedConflict, Failed>;

struct RenameResult {
  std::string source;  // exactly as the plan gave it
  RenameOutcome outcome;
};

// {"status": ..., <the variant's field>} and {"source": ..., "outcome": ...}.
[[nodiscard]] nlohmann::ordered_json to_json(const RenameOutcome& outcome);
[[nodiscard]] nlohmann::ordered_json to_json(const RenameResult& result);
[[nodiscard]] nlohmann::ordered_json to_json(const std::vector<RenameResult>& results);
// The compact text of to_json(result), byte for byte, appended to `out`
// without building the value: a batch answers thousands of results.
void append_json(std::string& out, const RenameResult& result);

}  // namespace reelwright::files
