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

// History text as it is written: whole in memory (no sink), or handed to a
// sink each time a piece has gathered, so the text is never whole in memory.
class TextOut {
 public:
  explicit TextOut(const TextSink* sink) : sink_(sink) {}

  std::string& text() { return text_; }
  // How many bytes have been written, handed on or not.
  [[nodiscard]] std::uint64_t size() const { return handed_ + text_.size(); }
  // Called after each entry: hands the text on once a piece has gathered.
  void entry_done() {
    if (sink_ && text_.size() >= kPiece) (void)hand_on();
  }
  // Hands on whatever has gathered; false once the sink has failed.
  bool hand_on() {
    if (!sink_ || text_.empty()) return ok_;
    ok_ = ok_ && (*sink_)(text_);
    handed_ += text_.size();
    text_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{256} << 10;
  const TextSink* sink_;
  std::string text_;
  std::uint64_t handed_ = 0;
  bool ok_ = true;
};

void append_key(std::string& out, const Layout& layout, int level, std::string_view key) {
  layout.open(out, level);
  out.push_back('"');
  out.append(key);
  out.push_back('"');
  out.append(layout.colon());
}

// One batch as an element of the top-level array (nesting level 1).
void append_batch(TextOut& to, const HistoryBatch& batch, const Layout& layout) {
  std::string& out = to.text();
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
      to.entry_done();
    }
    layout.close(out, 2);
    out.push_back(']');
  }
  layout.close(out, 1);
  out.push_back('}');
}

// Element `i` of the top-level array: its separator, its line break and
// indent, then the batch.
void append_element(TextOut& out, std::size_t i, const HistoryBatch& batch, const Layout& layout) {
  if (i > 0) out.text().push_back(',');
  layout.open(out.text(), 1);
  append_batch(out, batch, layout);
}

// Room for the closing bracket and its line break: an element is kept only
// while the text with it and these stays within the budget.
constexpr std::uint64_t kCloseRoom = 2;

// How many of `batches`, newest first, fit in `budget` bytes of text: at
// least the newest. Counted exactly only when a bound says they might not.
std::size_t batches_within(const std::vector<HistoryBatch>& batches, const Layout& layout,
                           std::size_t budget) {
  // A string's text is at most six bytes for each of its own ("\u0001").
  std::uint64_t most = 1 + kCloseRoom;
  for (const auto& batch : batches) {
    most += 192 + 6 * batch.id.size();
    for (const auto& entry : batch.entries)
      most += 64 + 6 * (entry.source.size() + entry.new_path.size());
  }
  if (most <= budget) return batches.size();
  const TextSink discard = [](std::string_view) { return true; };
  TextOut counted(&discard);
  counted.text().push_back('[');
  for (std::size_t i = 0; i < batches.size(); ++i) {
    append_element(counted, i, batches[i], layout);
    if (i > 0 && counted.size() + kCloseRoom > budget) return i;
  }
  return batches.size();
}

// The whole text of the first `count` of `batches` to `out`.
void write_batches(TextOut& out, const std::vector<HistoryBatch>& batches, std::size_t count,
                   const Layout& layout) {
  if (count == 0) {
    out.text().append("[]");
    return;
  }
  out.text().push_back('[');
  for (std::size_t i = 0; i < count; ++i) append_element(out, i, batches[i], layout);
  layout.close(out.text(), 0);
  out.text().push_back(']');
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
  const Layout form{layout == HistoryLayout::Store};
  const std::size_t count = batches_within(batches, form, budget);
  TextOut out(nullptr);
  // Reserved up front: a history of this size grown step by step spends more
  // on copying and fresh pages than on writing.
  std::size_t estimate = 2;
  for (std::size_t i = 0; i < count; ++i) {
    estimate += 128;
    for (const auto& entry : batches[i].entries)
      estimate += entry.source.size() + entry.new_path.size() + (form.pretty ? 64 : 30);
  }
  out.text().reserve(estimate);
  write_batches(out, batches, count, form);
  return std::move(out.text());
}

bool write_history_text(const std::vector<HistoryBatch>& batches, HistoryLayout layout,
                        std::size_t budget, const TextSink& sink) {
  const Layout form{layout == HistoryLayout::Store};
  TextOut out(&sink);
  write_batches(out, batches, batches_within(batches, form, budget), form);
  return out.hand_on();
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
