/*
 * Turns JSON arguments into typed records and enumerations by two routes. The general readers take
 * a parsed json::Value, give read_record a field table and a callback that stores one field at a
 * time, and pass its message on when it fails. read_rename_request_text instead pulls a rename
 * request straight out of text through json::Reader, and gives nullopt without a message for
 * whatever it does not accept. Both routes look up rename spellings in the same tables, so a
 * spelling added there reaches both.
 */
#include "application/commands/records.h"

#include "core/json/json_reader.h"

namespace reelwright::commands {

namespace {

// Reads a text field into `out`.
Status text_into(std::string& out, const json::Value& value) {
  // On failure `out` keeps its old value and the message is passed on unchanged.
  auto text = read_text(value);
  if (!text) return fail(text.error());
  out = std::move(*text);
  return {};
}

// A string member's text, when the next value is a string.
std::optional<std::string> string_member(json::Reader& in) {
  // A value of another kind and a string that does not read both give nullopt; the callers give up
  // on the whole text in either case.
  auto kind = in.peek();
  if (!kind || *kind != json::Kind::String) return std::nullopt;
  auto text = in.string();
  if (!text) return std::nullopt;
  return std::move(*text);
}

// A spelled member into `out`: false for a second one or one of no spelling.
template <typename E, std::size_t N>
bool spelling_into(json::Reader& in, const Spelling<E> (&table)[N], std::optional<E>& out) {
  // A filled `out` means the key has come before, so a repeat is refused even when it spells the
  // same value.
  if (out) return false;
  if (auto text = string_member(in)) out = spelled<E>(table, *text);
  return out.has_value();
}

// One plan item in the page's shape: an object with the strings "source"
// and "newName", each once, other members skipped.
std::optional<files::RenamePlanItem> plan_item_text(json::Reader& in) {
  auto kind = in.peek();
  if (!kind || *kind != json::Kind::Object || !in.begin_object()) return std::nullopt;
  std::optional<std::string> source, new_name;
  std::string key;
  for (;;) {
    auto member = in.next_member(key);
    if (!member) return std::nullopt;
    if (!*member) break;
    // The key picks the slot to fill, and null marks a member to skip. A slot already filled is a
    // repeated key, so {"source":"a","source":"b"} gives nullopt instead of letting the last one
    // win.
    std::optional<std::string>* field = key == "source"    ? &source
                                        : key == "newName" ? &new_name
                                                           : nullptr;
    if (!field) {
      if (!in.skip()) return std::nullopt;
    } else if (*field || !(*field = string_member(in))) {
      return std::nullopt;
    }
  }
  // An object may close before both keys have come; {} reaches this point with neither.
  if (!source || !new_name) return std::nullopt;
  return files::RenamePlanItem{std::move(*source), std::move(*new_name)};
}

}  // namespace

Result<files::RenamePlanItem> read_rename_plan_item(const json::Value& value) {
  // The callback's index is a position in this table, so the order here and the `i == 0` test must
  // change together.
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
  // The switch below follows this order, and its default stands for "episode": a fifth field needs
  // a case of its own, or it would overwrite q.episode.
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
  // The return type is spelled out because the lambda ends in `return {}`, from which no type can
  // be deduced.
  auto st = read_record(value, "MovieFetchQuery", kFields,
                        [&](std::size_t i, const json::Value& v) -> Status {
                          if (i == 0) return text_into(q.id, v);
                          if (i == 1) return text_into(q.title_query, v);
                          // i32_into needs a plain integer to write to, so the year goes through a
                          // local; a value that does not read leaves q.year empty.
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

std::optional<RenameRequest> read_rename_request_text(std::string_view text) {
  json::Reader in(text);
  RenameRequest args;
  // Kept as optionals until the end, since the enum fields of `args` hold a value from the start
  // and could not show whether their key was seen.
  std::optional<files::RenameAction> action;
  std::optional<files::ConflictPolicy> conflict;
  // An empty "items" array is a valid plan, so an empty args.items cannot stand for a missing key.
  bool have_items = false;
  std::string key;
  if (!in.begin_object()) return std::nullopt;
  for (;;) {
    auto more = in.next_member(key);
    if (!more) return std::nullopt;
    if (!*more) break;
    if (key == "items") {
      auto kind = in.peek();
      if (have_items || !kind || *kind != json::Kind::Array || !in.begin_array())
        return std::nullopt;
      for (;;) {
        auto more_items = in.next_item();
        if (!more_items) return std::nullopt;
        if (!*more_items) break;
        auto item = plan_item_text(in);
        if (!item) return std::nullopt;
        args.items.push_back(std::move(*item));
      }
      have_items = true;
    } else if (key == "action") {
      if (!spelling_into(in, files::kRenameActionSpellings, action)) return std::nullopt;
    } else if (key == "conflict") {
      if (!spelling_into(in, files::kConflictPolicySpellings, conflict)) return std::nullopt;
    } else if (!in.skip()) {
      return std::nullopt;
    }
  }
  // Keys may come in any order, so what is missing is known only once the object has closed.
  if (!in.finish() || !have_items || !action || !conflict) return std::nullopt;
  args.action = *action;
  args.conflict = *conflict;
  return args;
}

}  // namespace reelwright::commands
