#include "core/files/history_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "core/common/unicode.h"
#include "core/json/json_text.h"
#include "core/json/record_fields.h"
#include "core/platform/path_text.h"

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

// Reads a history in the shape the program writes, straight into the
// records: a document tree of a history with 300,000 entries costs several
// times the reading, and the field tables take a third more instructions
// again than this. It knows that shape only: an unknown member, an escape
// in a string, a control character, a number that is not a plain integer,
// a repeated or missing member or any syntax error makes it give up, and
// the field tables then decide. Whatever it accepts, they accept as the
// same records.
class HistoryShapeReader {
 public:
  explicit HistoryShapeReader(std::string_view text) : s_(text) {}

  std::optional<std::vector<HistoryBatch>> run() {
    std::vector<HistoryBatch> batches;
    skip_space();
    if (!take('[')) return std::nullopt;
    skip_space();
    if (!take(']')) {
      do {
        skip_space();
        if (!batch(batches.emplace_back())) return std::nullopt;
        skip_space();
      } while (take(','));
      if (!take(']')) return std::nullopt;
    }
    skip_space();
    if (at_ != s_.size()) return std::nullopt;
    return batches;
  }

 private:
  void skip_space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r'))
      ++at_;
  }
  bool take(char c) {
    if (at_ >= s_.size() || s_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A string of well-formed UTF-8 without escapes or control characters, as
  // its bytes. (Outside strings, only ASCII can be read at all.)
  bool raw_string(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t start = at_;
    bool beyond_ascii = false;
    at_ = json::plain_run_end(s_, at_, beyond_ascii);
    if (at_ == s_.size() || s_[at_] != '"') return false;  // an escape or a control
    out = s_.substr(start, at_ - start);
    ++at_;
    return !beyond_ascii || unicode::is_valid_utf8(out);
  }
  bool string(std::string& out) {
    std::string_view raw;
    if (!raw_string(raw)) return false;
    out.assign(raw);
    return true;
  }

  // `"key": ` of the next member, as the key's bytes.
  bool key(std::string_view& out) {
    skip_space();
    if (!raw_string(out)) return false;
    skip_space();
    if (!take(':')) return false;
    skip_space();
    return true;
  }

  bool integer(std::uint64_t& out) {
    const std::size_t start = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    const std::string_view digits = s_.substr(start, at_ - start);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
    if (at_ < s_.size() && (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E')) return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
  }

  // The members of one object, each handed to `member` with its key, which
  // reads the value or refuses; every key of `required` exactly once.
  template <std::size_t N, typename Member>
  bool object(const std::string_view (&required)[N], Member member) {
    if (!take('{')) return false;
    bool seen[N] = {};
    skip_space();
    if (!take('}')) {
      do {
        std::string_view name;
        if (!key(name)) return false;
        std::size_t k = 0;
        while (k < N && required[k] != name) ++k;
        if (k == N || seen[k]) return false;
        seen[k] = true;
        if (!member(k)) return false;
        skip_space();
      } while (take(','));
      if (!take('}')) return false;
    }
    for (bool s : seen)
      if (!s) return false;
    return true;
  }

  bool entries(std::vector<HistoryEntry>& out) {
    if (!take('[')) return false;
    skip_space();
    if (take(']')) return true;
    static constexpr std::string_view kKeys[] = {"source", "newPath"};
    do {
      skip_space();
      HistoryEntry& entry = out.emplace_back();
      if (!object(kKeys,
                  [&](std::size_t k) { return string(k == 0 ? entry.source : entry.new_path); }))
        return false;
      skip_space();
    } while (take(','));
    return take(']');
  }

  bool batch(HistoryBatch& batch) {
    static constexpr std::string_view kKeys[] = {"id", "timestamp", "action", "entries"};
    return object(kKeys, [&](std::size_t k) {
      switch (k) {
        case 0:
          return string(batch.id);
        case 1:
          return integer(batch.timestamp);
        case 2: {
          std::string_view text;
          if (!raw_string(text)) return false;
          const auto action = parse_rename_action(text);
          if (action) batch.action = *action;
          return action.has_value();
        }
        default:
          return entries(batch.entries);
      }
    });
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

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

std::vector<std::string> batch_folders(const HistoryBatch& batch) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> folders;
  const auto add = [&](std::string_view path) {
    const std::string_view folder = platform::path_parent(path).value_or(".");
    if (seen.insert(folder).second) folders.emplace_back(folder);
  };
  for (const auto& entry : batch.entries) {
    add(entry.source);
    add(entry.new_path);
  }
  return folders;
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

Result<std::vector<HistoryBatch>> parse_history_by_fields(std::string_view text) {
  return json::records::read_list_body(text, read_batch);
}

std::optional<std::vector<HistoryBatch>> parse_history_shape(std::string_view text) {
  return HistoryShapeReader(text).run();
}

Result<std::vector<HistoryBatch>> parse_history(std::string_view text) {
  if (auto quick = parse_history_shape(text)) return std::move(*quick);
  return parse_history_by_fields(text);
}

}  // namespace reelwright::files
