#include "application/commands/records.h"

namespace reelwright::commands {

namespace {

// Reads a text field into `out`.
Status text_into(std::string& out, const json::Value& value) {
  auto text = read_text(value);
  if (!text) return fail(text.error());
  out = std::move(*text);
  return {};
}

}  // namespace

Result<files::RenamePlanItem> read_rename_plan_item(const json::Value& value) {
  static constexpr FieldSpec kFields[] = {{"source"}, {"newName"}};
  files::RenamePlanItem item;
  auto st = read_record(value, "RenamePlanItem", kFields, [&](std::size_t i, const json::Value& v) {
    return text_into(i == 0 ? item.source : item.new_name, v);
  });
  if (!st) return fail(st.error());
  return item;
}

Result<ChecksumFileRow> read_checksum_file_row(const json::Value& value) {
  static constexpr FieldSpec kFields[] = {{"name"}, {"checksum"}};
  ChecksumFileRow row;
  auto st =
      read_record(value, "ChecksumFileRow", kFields, [&](std::size_t i, const json::Value& v) {
        return text_into(i == 0 ? row.name : row.checksum, v);
      });
  if (!st) return fail(st.error());
  return row;
}

namespace {

Status i32_into(std::int32_t& out, const json::Value& value) {
  auto n = read_i32(value);
  if (!n) return fail(n.error());
  out = *n;
  return {};
}

}  // namespace

Result<metadata::FetchQuery> read_fetch_query(const json::Value& value) {
  static constexpr FieldSpec kFields[] = {{"id"}, {"seriesQuery"}, {"season"}, {"episode"}};
  metadata::FetchQuery q;
  auto st = read_record(value, "FetchQuery", kFields, [&](std::size_t i, const json::Value& v) {
    switch (i) {
      case 0:
        return text_into(q.id, v);
      case 1:
        return text_into(q.series_query, v);
      case 2:
        return i32_into(q.season, v);
      default:
        return i32_into(q.episode, v);
    }
  });
  if (!st) return fail(st.error());
  return q;
}

Result<metadata::MovieFetchQuery> read_movie_fetch_query(const json::Value& value) {
  // The year is optional: absent or null leave it without a value.
  static constexpr FieldSpec kFields[] = {{"id"}, {"titleQuery"}, {"year", false}};
  metadata::MovieFetchQuery q;
  auto st = read_record(value, "MovieFetchQuery", kFields,
                        [&](std::size_t i, const json::Value& v) -> Status {
                          if (i == 0) return text_into(q.id, v);
                          if (i == 1) return text_into(q.title_query, v);
                          std::int32_t year = 0;
                          auto r = i32_into(year, v);
                          if (!r) return r;
                          q.year = year;
                          return {};
                        });
  if (!st) return fail(st.error());
  return q;
}

Result<files::RenameAction> read_rename_action(const json::Value& value) {
  return read_enum(value, files::kRenameActionSpellings);
}

Result<files::ConflictPolicy> read_conflict_policy(const json::Value& value) {
  return read_enum(value, files::kConflictPolicySpellings);
}

Result<sfv::ChecksumKind> read_checksum_kind(const json::Value& value) {
  return read_enum(value, sfv::kChecksumKindSpellings);
}

}  // namespace reelwright::commands
