#include "core/files/journal_records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/files/rename_executor.h"
#include "core/json/json.h"
#include "core/json/json_text.h"
#include "core/platform/path_text.h"

namespace reelwright::files {

namespace {

using nlohmann::ordered_json;

std::string line_of(const ordered_json& record) { return json::compact_text(record) + "\n"; }

std::int64_t nanos_of(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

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

std::string journal_attempt_line(const JournalAttempt& attempt) {
  const auto& e = attempt.evidence;
  return line_of(
      ordered_json::array({"try", attempt.source, attempt.target, e.source_device, e.source_inode,
                           e.prior_device, e.prior_inode, e.source_size, e.source_modified_ns}));
}

std::string journal_done_line(std::string_view source, std::string_view new_path) {
  return line_of(ordered_json::array({"done", source, new_path}));
}

std::string journal_end_line(const JournalEnd& end) {
  return line_of(ordered_json::array({"end", end.id, end.timestamp}));
}

AttemptEvidence attempt_evidence(RenameAction action, const std::string& source,
                                 const std::string& target) {
  AttemptEvidence e;
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    e.prior_device = static_cast<std::uint64_t>(st.st_dev);
    e.prior_inode = static_cast<std::uint64_t>(st.st_ino);
  }
  switch (action) {
    case RenameAction::Move:
      // A move takes the entry itself, a link included.
      if (::lstat(source.c_str(), &st) == 0) {
        e.source_device = static_cast<std::uint64_t>(st.st_dev);
        e.source_inode = static_cast<std::uint64_t>(st.st_ino);
      }
      break;
    case RenameAction::Copy:
      // A copy reads the file the source's links lead to; its identity names
      // the claim a copy may leave at the target (platform::claim_text).
      if (::stat(source.c_str(), &st) == 0) {
        e.source_device = static_cast<std::uint64_t>(st.st_dev);
        e.source_inode = static_cast<std::uint64_t>(st.st_ino);
        e.source_size = static_cast<std::uint64_t>(st.st_size);
        e.source_modified_ns = nanos_of(st.st_mtim);
      }
      break;
    case RenameAction::Symlink:
      break;
  }
  return e;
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
    attempt.evidence = {uint_at(record, 3), uint_at(record, 4), uint_at(record, 5),
                        uint_at(record, 6), uint_at(record, 7), int_at(record, 8)};
    contents_.pending.push_back(std::move(attempt));
  } else if (*kind == "done") {
    const std::string* source = text_at(record, 1);
    const std::string* new_path = text_at(record, 2);
    if (!source || !new_path) return true;
    contents_.done.push_back(HistoryEntry{*source, *new_path});
    contents_.pending.clear();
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

std::optional<JournalContents> read_journal(int fd) {
  JournalParser parser;
  std::string line;
  bool overlong = false;  // the line being read is past kMaxLine: skipped to its end
  std::string block(std::size_t{64} << 10, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    std::string_view rest(block.data(), static_cast<std::size_t>(n));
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
  struct stat st;
  if (::lstat(attempt.target.c_str(), &st) != 0) return false;
  const bool was_there = static_cast<std::uint64_t>(st.st_dev) == e.prior_device &&
                         static_cast<std::uint64_t>(st.st_ino) == e.prior_inode &&
                         (e.prior_device != 0 || e.prior_inode != 0);
  switch (action) {
    case RenameAction::Move:
      return (e.source_device != 0 || e.source_inode != 0) &&
             static_cast<std::uint64_t>(st.st_dev) == e.source_device &&
             static_cast<std::uint64_t>(st.st_ino) == e.source_inode;
    case RenameAction::Copy:
      // A copy is named only once it is whole, with its original's time.
      return !was_there && S_ISREG(st.st_mode) &&
             static_cast<std::uint64_t>(st.st_size) == e.source_size &&
             nanos_of(st.st_mtim) == e.source_modified_ns;
    case RenameAction::Symlink:
      return !was_there && S_ISLNK(st.st_mode) && is_link_made_for(attempt.target, attempt.source);
  }
  return false;
}

std::vector<HistoryEntry> proven_entries(const JournalContents& journal) {
  std::vector<HistoryEntry> entries = journal.done;
  if (journal.end) return entries;
  // An auto-numbered item may have tried several targets: one at most was taken.
  for (const auto& attempt : journal.pending) {
    if (attempt_done(journal.action, attempt)) {
      entries.push_back(HistoryEntry{attempt.source, platform::utf8_lossy(attempt.target)});
      break;
    }
  }
  return entries;
}

}  // namespace reelwright::files
