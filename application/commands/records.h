// Readers of the structured arguments the page sends: the plan, checksum and
// query records (object or array form) and the enumerations.
#pragma once

#include "application/commands/args.h"
#include "application/metadata/movie_lookup.h"
#include "application/metadata/tv_batch.h"
#include "application/sfv/checksum_jobs.h"
#include "core/files/rename_types.h"
#include "core/sfv/checksum_kind.h"

namespace reelwright::commands {

[[nodiscard]] Result<files::RenamePlanItem> read_rename_plan_item(const json::Value& value);
[[nodiscard]] Result<ChecksumFileRow> read_checksum_file_row(const json::Value& value);
[[nodiscard]] Result<metadata::FetchQuery> read_fetch_query(const json::Value& value);
[[nodiscard]] Result<metadata::MovieFetchQuery> read_movie_fetch_query(const json::Value& value);
[[nodiscard]] Result<files::RenameAction> read_rename_action(const json::Value& value);
[[nodiscard]] Result<files::ConflictPolicy> read_conflict_policy(const json::Value& value);
[[nodiscard]] Result<sfv::ChecksumKind> read_checksum_kind(const json::Value& value);

// The arguments of a rename as the page writes them, read from their text
// with no tree between: a rename sends thousands of items. An object holding
// "items", an array of objects each with the strings "source" and "newName",
// and "action" and "conflict", known spellings; each key once, other keys
// skipped. None for anything else (a key given twice, an item written as an
// array, an unknown spelling, a text that does not read as JSON): the general
// readers then read it, and give their complaints. Checked as strictly as
// the tree's reader checks, every member skipped included.
struct RenameRequest {
  std::vector<files::RenamePlanItem> items;
  files::RenameAction action{};
  files::ConflictPolicy conflict{};
};
[[nodiscard]] std::optional<RenameRequest> read_rename_request_text(std::string_view text);

}  // namespace reelwright::commands
