#include "core/files/history_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/json/json_text.h"
#include "core/json/record_fields.h"

namespace reelwright::files {

namespace {

using nlohmann::ordered_json;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

using json::records::into;
using json::records::required;

Result<HistoryEntry> read_entry(json::Reader& reader) {
  HistoryEntry entry;
  return json::records::record(
      reader, entry,
      {required("source", into(entry.source)), required("newPath", into(entry.new_path))});
}

Result<HistoryBatch> read_batch(json::Reader& reader) {
  HistoryBatch batch;
  return json::records::record(
      reader, batch,
      {required("id", into(batch.id)), required("timestamp", into(batch.timestamp)),
       required("action", into<RenameAction>(batch.action, kRenameActionSpellings)),
       required("entries", into(batch.entries, read_entry))});
}

using json::append_string_text;

// Line breaks and indents of one layout: `open(level)` starts a member or an
// element at nesting `level`, `close(level)` ends a container at `level`.
struct Layout {
  bool pretty;
  const char* colon() const { return pretty ? ": " : ":"; }
  void open(std::string& out, int level) const {
    if (!pretty) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  }
  void close(std::string& out, int level) const { open(out, level); }
};

void append_key(std::string& out, const Layout& layout, int level, std::string_view key) {
  layout.open(out, level);
  out.push_back('"');
  out.append(key);
  out.push_back('"');
  out.append(layout.colon());
}

// One batch as an element of the top-level array (nesting level 1).
void append_batch(std::string& out, const HistoryBatch& batch, const Layout& layout) {
  out.push_back('{');
  append_key(out, layout, 2, "id");
  append_string_text(out, batch.id);
  out.push_back(',');
  append_key(out, layout, 2, "timestamp");
  out.append(fmt::format_int(batch.timestamp).str());
  out.push_back(',');
  append_key(out, layout, 2, "action");
  append_string_text(out, rename_action_text(batch.action));
  out.push_back(',');
  append_key(out, layout, 2, "entries");
  if (batch.entries.empty()) {
    out.append("[]");
  } else {
    out.push_back('[');
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
      if (i > 0) out.push_back(',');
      layout.open(out, 3);
      out.push_back('{');
      append_key(out, layout, 4, "source");
      append_string_text(out, batch.entries[i].source);
      out.push_back(',');
      append_key(out, layout, 4, "newPath");
      append_string_text(out, batch.entries[i].new_path);
      layout.close(out, 3);
      out.push_back('}');
    }
    layout.close(out, 2);
    out.push_back(']');
  }
  layout.close(out, 1);
  out.push_back('}');
}

}  // namespace

std::string history_text(const std::vector<HistoryBatch>& batches, HistoryLayout layout,
                         std::size_t budget) {
  if (batches.empty()) return "[]";
  const Layout form{layout == HistoryLayout::Store};
  // Reserved up front: a history of this size grown step by step spends more
  // on copying and fresh pages than on writing.
  std::size_t estimate = 2;
  for (const auto& batch : batches) {
    estimate += 128;
    for (const auto& entry : batch.entries)
      estimate += entry.source.size() + entry.new_path.size() + (form.pretty ? 64 : 30);
  }
  std::string out;
  out.reserve(std::min(estimate, budget));
  out.push_back('[');
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const std::size_t before = out.size();
    if (i > 0) out.push_back(',');
    form.open(out, 1);
    append_batch(out, batches[i], form);
    // Room for the closing bracket and its line break.
    if (i > 0 && out.size() + 2 > budget) {
      out.resize(before);
      break;
    }
  }
  form.close(out, 0);
  out.push_back(']');
  return out;
}

std::string batch_id(std::uint64_t millis) { return fmt::format("batch-{}", millis); }

HistoryBatch batch_of(RenameAction action, std::vector<HistoryEntry> entries,
                      std::uint64_t id_millis, std::uint64_t timestamp_millis) {
  return HistoryBatch{batch_id(id_millis), timestamp_millis, action, std::move(entries)};
}

std::vector<HistoryEntry> renamed_entries(const std::vector<RenameResult>& results) {
  std::vector<HistoryEntry> entries;
  for (const auto& result : results)
    if (const auto* renamed = std::get_if<Renamed>(&result.outcome))
      entries.push_back(HistoryEntry{result.source, renamed->new_path});
  return entries;
}

void keep_newest(std::vector<HistoryBatch>& batches) {
  if (batches.size() > kHistoryLimit) batches.resize(kHistoryLimit);
}

void insert_by_time(std::vector<HistoryBatch>& batches, HistoryBatch batch) {
  if (batch.entries.empty()) return;
  const auto at = std::find_if(batches.begin(), batches.end(), [&](const HistoryBatch& b) {
    return b.timestamp <= batch.timestamp;
  });
  batches.insert(at, std::move(batch));
  keep_newest(batches);
}

bool same_batch(const HistoryBatch& a, const HistoryBatch& b) {
  if (a.id != b.id || a.timestamp != b.timestamp || a.action != b.action ||
      a.entries.size() != b.entries.size())
    return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (a.entries[i].source != b.entries[i].source ||
        a.entries[i].new_path != b.entries[i].new_path)
      return false;
  return true;
}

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
  return json::records::read_list_body(text, read_batch);
}

}  // namespace reelwright::files
