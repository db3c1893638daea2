#include "core/files/journal_records.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/files/rename_executor.h"
#include "core/json/json.h"
#include "core/json/json_text.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"
#include "core/platform/path_text.h"

namespace reelwright::files {

namespace {

using nlohmann::ordered_json;

std::string line_of(const ordered_json& record) { return json::compact_text(record) + "\n"; }

const std::string* text_at(const json::Value& record, std::size_t i) {
  if (record.items.size() <= i || !record.items[i].is_string()) return nullptr;
  return &record.items[i].text;
}

// value_or rather than the optionals themselves: GCC 12 sees through
// neither and calls them maybe uninitialised.
std::uint64_t uint_at(const json::Value& record, std::size_t i) {
  if (record.items.size() <= i) return 0;
  return record.items[i].as_uint64().value_or(0);
}
std::int64_t int_at(const json::Value& record, std::size_t i) {
  if (record.items.size() <= i) return 0;
  return record.items[i].as_int64().value_or(0);
}

}  // namespace

std::string journal_header_line(RenameAction action) {
  return line_of(ordered_json::array({"batch", rename_action_text(action)}));
}

void append_journal_attempt_line(std::string& out, std::string_view source, std::string_view target,
                                 const AttemptEvidence& e) {
  out += "[\"try\",";
  json::append_string_text(out, source);
  out.push_back(',');
  json::append_string_text(out, target);
  for (const std::uint64_t n :
       {e.source.volume, e.source.file, e.prior.volume, e.prior.file, e.source_size}) {
    out.push_back(',');
    out.append(fmt::format_int(n).c_str());
  }
  out.push_back(',');
  out.append(fmt::format_int(e.source_modified_ns).c_str());
  out += "]\n";
}

void append_journal_done_line(std::string& out, std::string_view source,
                              std::string_view new_path) {
  out += "[\"done\",";
  json::append_string_text(out, source);
  out.push_back(',');
  json::append_string_text(out, new_path);
  out += "]\n";
}

std::string journal_attempt_line(const JournalAttempt& attempt) {
  std::string line;
  line.reserve(attempt.source.size() + attempt.target.size() + 128);
  append_journal_attempt_line(line, attempt.source, attempt.target, attempt.evidence);
  return line;
}

std::string journal_done_line(std::string_view source, std::string_view new_path) {
  std::string line;
  append_journal_done_line(line, source, new_path);
  return line;
}

std::string journal_end_line(const JournalEnd& end) {
  return line_of(ordered_json::array({"end", end.id, end.timestamp}));
}

namespace {

// `source` as a move takes it (the entry itself) or a copy reads it (links
// followed) and `prior` the entry at the target; null for nothing there.
AttemptEvidence evidence_of(RenameAction action, const platform::FileId* source, std::uint64_t size,
                            std::int64_t modified_ns, const platform::FileId* prior) {
  AttemptEvidence e;
  if (prior) e.prior = *prior;
  // Either keeps its size and time; a link's source proves nothing.
  if (action != RenameAction::Symlink && source) {
    e.source = *source;
    e.source_size = size;
    e.source_modified_ns = modified_ns;
  }
  return e;
}

}  // namespace

AttemptEvidence attempt_evidence(RenameAction action, const ResolvedItem& item) {
  return evidence_of(action, item.source_found ? &item.source_id : nullptr, item.source_size,
                     item.source_modified_ns, item.target_found ? &item.target_id : nullptr);
}

AttemptEvidence attempt_evidence(RenameAction action, const std::string& source,
                                 const std::string& target) {
  // A move takes the entry itself, a link included; a copy reads the file
  // the source's links lead to.
  platform::OsResult<platform::FileInfo> file = std::unexpected(platform::OsError{});
  if (action == RenameAction::Move) {
    file = platform::link_metadata(source);
  } else if (action == RenameAction::Copy) {
    file = platform::metadata(source);
  }
  const auto prior = platform::link_metadata(target);
  return evidence_of(action, file ? &file->id : nullptr, file ? file->size : 0,
                     file ? file->modified_ns : 0, prior ? &prior->id : nullptr);
}

bool JournalParser::add_line(std::string_view line) {
  auto parsed = line.size() <= kMaxLine ? json::parse(line) : fail("too long");
  const std::string* kind = parsed && parsed->is_array() ? text_at(*parsed, 0) : nullptr;
  if (!headed_) {
    // The header decides whether the file is a journal at all.
    const std::string* action = kind && *kind == "batch" ? text_at(*parsed, 1) : nullptr;
    const auto known = action ? parse_rename_action(*action) : std::nullopt;
    if (!known) return false;
    contents_.action = *known;
    headed_ = true;
    return true;
  }
  // A line that a failed write left half done is skipped; the next is whole.
  if (!kind) return true;
  const json::Value& record = *parsed;
  if (*kind == "try") {
    const std::string* source = text_at(record, 1);
    const std::string* target = text_at(record, 2);
    if (!source || !target) return true;
    JournalAttempt attempt{*source, *target, {}};
    attempt.evidence = {{uint_at(record, 3), uint_at(record, 4)},
                        {uint_at(record, 5), uint_at(record, 6)},
                        uint_at(record, 7),
                        int_at(record, 8)};
    contents_.pending.push_back(std::move(attempt));
  } else if (*kind == "done") {
    const std::string* source = text_at(record, 1);
    const std::string* new_path = text_at(record, 2);
    if (!source || !new_path) return true;
    contents_.done.push_back(HistoryEntry{*source, *new_path});
    // The item is finished: its attempts prove nothing more but its own.
    // Those of later items, written ahead, stay.
    std::optional<JournalAttempt> closed;
    for (const auto& attempt : contents_.pending)
      if (attempt.source == *source && platform::utf8_lossy(attempt.target) == *new_path)
        closed = attempt;
    contents_.done_attempts.push_back(std::move(closed));
    std::erase_if(contents_.pending,
                  [&](const JournalAttempt& attempt) { return attempt.source == *source; });
  } else if (*kind == "end") {
    const std::string* id = text_at(record, 1);
    const auto timestamp = record.items.size() > 2 ? record.items[2].as_uint64() : std::nullopt;
    if (id && timestamp) contents_.end = JournalEnd{*id, timestamp.value_or(0)};
  }
  return true;
}

std::optional<JournalContents> JournalParser::finish() && {
  if (!headed_) return std::nullopt;
  return std::move(contents_);
}

std::optional<JournalContents> parse_journal(std::string_view text) {
  JournalParser parser;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    if (!parser.add_line(text.substr(at, end - at))) return std::nullopt;
    at = end + 1;
  }
  return std::move(parser).finish();
}

std::optional<JournalContents> read_journal(const platform::FileHandle& file) {
  JournalParser parser;
  std::string line;
  bool overlong = false;  // the line being read is past kMaxLine: skipped to its end
  std::string block(std::size_t{64} << 10, '\0');
  for (;;) {
    const auto n = platform::read_some(file, std::as_writable_bytes(std::span(block)));
    if (!n) return std::nullopt;
    if (*n == 0) break;
    std::string_view rest(block.data(), *n);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      if (!overlong && line.size() + piece.size() > JournalParser::kMaxLine) {
        overlong = true;
        line.clear();
      }
      if (!overlong) line.append(piece);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
      // An overlong line goes to the parser as one too long to read.
      const bool go_on = overlong ? parser.add_line(std::string(JournalParser::kMaxLine + 1, ' '))
                                  : parser.add_line(line);
      if (!go_on) return std::nullopt;
      line.clear();
      overlong = false;
    }
  }
  return std::move(parser).finish();
}

bool attempt_done(RenameAction action, const JournalAttempt& attempt) {
  const auto& e = attempt.evidence;
  const auto found = platform::link_metadata(attempt.target);
  if (!found) return false;
  // By what survives the volume being mounted again, which may give it
  // another device number: the inode, with the size and time where known.
  const bool was_there = e.prior.file != 0 && found->id.file == e.prior.file;
  const bool as_recorded =
      found->size == e.source_size && found->modified_ns == e.source_modified_ns;
  switch (action) {
    case RenameAction::Move:
      // Journals of earlier versions recorded neither for a move.
      return e.source.file != 0 && found->id.file == e.source.file &&
             (as_recorded || (e.source_size == 0 && e.source_modified_ns == 0));
    case RenameAction::Copy:
      // A copy is named only once it is whole, with its original's time.
      return !was_there && found->is_regular() && as_recorded;
    case RenameAction::Symlink:
      return !was_there && found->is_link() && is_link_made_for(attempt.target, attempt.source);
  }
  return false;
}

std::vector<HistoryEntry> proven_entries(const JournalContents& journal) {
  if (journal.end) return journal.done;
  std::vector<HistoryEntry> entries;
  for (std::size_t i = 0; i < journal.done.size(); ++i) {
    const auto& attempt =
        i < journal.done_attempts.size() ? journal.done_attempts[i] : std::nullopt;
    if (!attempt || attempt_done(journal.action, *attempt)) entries.push_back(journal.done[i]);
  }
  // Each unfinished item counts once: an auto-numbered one may have tried
  // several targets, and one at most was taken.
  std::unordered_set<std::string_view> proven;
  for (const auto& attempt : journal.pending) {
    if (proven.contains(attempt.source) || !attempt_done(journal.action, attempt)) continue;
    proven.insert(attempt.source);
    entries.push_back(HistoryEntry{attempt.source, platform::utf8_lossy(attempt.target)});
  }
  return entries;
}

}  // namespace reelwright::files
