#include "core/files/history_records.h"

#include <fmt/format.h>

#include "core/json/json.h"

namespace reelwright::files {

namespace {

using nlohmann::ordered_json;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The one member `key` of `object`; a missing or repeated one is an error.
Result<const json::Value*> member(const json::Value& object, std::string_view key) {
  const std::size_t n = object.count(key);
  if (n == 0) return fail(fmt::format("missing field `{}`", key));
  if (n > 1) return fail(fmt::format("duplicate field `{}`", key));
  return object.find_first(key);
}

Result<std::string> text_member(const json::Value& object, std::string_view key) {
  auto value = member(object, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_string())
    return fail(fmt::format("`{}`: expected a string, found {}", key, (*value)->type_name()));
  return (*value)->text;
}

Result<HistoryEntry> read_entry(const json::Value& value) {
  if (!value.is_object()) return fail("an entry is not an object");
  auto source = text_member(value, "source");
  if (!source) return fail(source.error());
  auto new_path = text_member(value, "newPath");
  if (!new_path) return fail(new_path.error());
  return HistoryEntry{std::move(*source), std::move(*new_path)};
}

Result<HistoryBatch> read_batch(const json::Value& value) {
  if (!value.is_object()) return fail("a batch is not an object");
  HistoryBatch batch;
  auto id = text_member(value, "id");
  if (!id) return fail(id.error());
  batch.id = std::move(*id);

  auto timestamp = member(value, "timestamp");
  if (!timestamp) return fail(timestamp.error());
  const auto millis = (*timestamp)->as_uint64();
  if (!millis) return fail("`timestamp`: expected a non-negative integer");
  batch.timestamp = *millis;

  auto action = text_member(value, "action");
  if (!action) return fail(action.error());
  const auto parsed = parse_rename_action(*action);
  if (!parsed) return fail(fmt::format("`action`: unknown variant `{}`", *action));
  batch.action = *parsed;

  auto entries = member(value, "entries");
  if (!entries) return fail(entries.error());
  if (!(*entries)->is_array()) return fail("`entries`: expected an array");
  for (const auto& item : (*entries)->items) {
    auto entry = read_entry(item);
    if (!entry) return fail(entry.error());
    batch.entries.push_back(std::move(*entry));
  }
  return batch;
}

}  // namespace

ordered_json to_json(const HistoryBatch& batch) {
  auto entries = ordered_json::array();
  for (const auto& e : batch.entries)
    entries.push_back(ordered_json{{"source", e.source}, {"newPath", e.new_path}});
  return ordered_json{{"id", batch.id},
                      {"timestamp", batch.timestamp},
                      {"action", rename_action_text(batch.action)},
                      {"entries", std::move(entries)}};
}

ordered_json to_json(const std::vector<HistoryBatch>& batches) {
  auto list = ordered_json::array();
  for (const auto& b : batches) list.push_back(to_json(b));
  return list;
}

ordered_json to_json(const UndoOutcome& outcome) {
  return std::visit(
      Overloaded{
          [](const Reverted& o) {
            return ordered_json{{"status", "reverted"}, {"restoredPath", o.restored_path}};
          },
          [](const SkippedConflict& o) {
            return ordered_json{{"status", "skippedConflict"}, {"existingPath", o.existing_path}};
          },
          [](const Failed& o) {
            return ordered_json{{"status", "failed"}, {"error", o.error}};
          },
      },
      outcome);
}

ordered_json to_json(const std::vector<UndoResult>& results) {
  auto list = ordered_json::array();
  for (const auto& r : results)
    list.push_back(ordered_json{{"source", r.source}, {"outcome", to_json(r.outcome)}});
  return list;
}

Result<std::vector<HistoryBatch>> parse_history(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return fail(document.error());
  if (!document->is_array()) return fail("expected an array of batches");
  std::vector<HistoryBatch> batches;
  batches.reserve(document->items.size());
  for (const auto& item : document->items) {
    auto batch = read_batch(item);
    if (!batch) return fail(batch.error());
    batches.push_back(std::move(*batch));
  }
  return batches;
}

}  // namespace reelwright::files
