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

}  // namespace reelwright::commands
