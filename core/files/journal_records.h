// The line records of a rename batch's journal, and what a journal left by a
// batch that was cut short proves. One JSON array a line:
//   ["batch", action]                     the first line
//   ["try", source, target, evidence...]  an attempt, on the disk before it touches it
//   ["done", source, newPath]             after an item ended renamed
//   ["end", id, timestamp]                every item finished; the batch as recorded
// The "try" lines of a group of items are written ahead of them, so they
// may come before the "done" of earlier items. A last line that a kill cut
// short is left out. A text whose first line is
// not the header is no journal of ours and is not read further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/history_records.h"
#include "core/files/rename_executor.h"
#include "core/files/rename_types.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"

namespace reelwright::files {

// What is known of an attempt's files right before it touches the disk, so
// that it can be proven done afterwards. Zero: not known (or nothing there).
struct AttemptEvidence {
  // The file a move takes along: its identity stays with it. For a copy,
  // its original (links followed).
  platform::FileId source;
  // What was at the target before, so that it is never taken for the result.
  platform::FileId prior;
  // A copy keeps its original's size and modification time.
  std::uint64_t source_size = 0;
  std::int64_t source_modified_ns = 0;
  bool operator==(const AttemptEvidence&) const = default;
};

struct JournalAttempt {
  std::string source;
  std::string target;
  AttemptEvidence evidence;
  bool operator==(const JournalAttempt&) const = default;
};

// The batch's id and time, once every item is finished.
struct JournalEnd {
  std::string id;
  std::uint64_t timestamp = 0;
  bool operator==(const JournalEnd&) const = default;
};

// Each line with its "\n".
[[nodiscard]] std::string journal_header_line(RenameAction action);
[[nodiscard]] std::string journal_attempt_line(const JournalAttempt& attempt);
[[nodiscard]] std::string journal_done_line(std::string_view source, std::string_view new_path);
// The same lines appended to `out`, as the JSON library writes them: a batch
// writes one or two a file into one buffer.
void append_journal_attempt_line(std::string& out, std::string_view source, std::string_view target,
                                 const AttemptEvidence& evidence);
void append_journal_done_line(std::string& out, std::string_view source, std::string_view new_path);
[[nodiscard]] std::string journal_end_line(const JournalEnd& end);

// The evidence of an attempt of `action` from `source` to `target`, read
// from the disk now. Blocks on the disk.
[[nodiscard]] AttemptEvidence attempt_evidence(RenameAction action, const std::string& source,
                                               const std::string& target);
// The same for an item's planned attempt, as its group read its files.
[[nodiscard]] AttemptEvidence attempt_evidence(RenameAction action, const ResolvedItem& item);

// What a journal's lines say.
struct JournalContents {
  RenameAction action = RenameAction::Move;
  std::vector<HistoryEntry> done;
  // The attempts of items with no "done": those a kill came in or before.
  std::vector<JournalAttempt> pending;
  std::optional<JournalEnd> end;
  // The attempt each "done" closed (done_attempts[i] for done[i]), where the
  // journal has it: a "done" may reach the disk before the rename it tells of
  // when the two are on different disks, so only the disk proves it.
  std::vector<std::optional<JournalAttempt>> done_attempts = {};
};

// Reads a journal's text a line at a time.
class JournalParser {
 public:
  // Longer lines are none of ours (two paths, escaped, fit many times over)
  // and are left out.
  static constexpr std::size_t kMaxLine = std::size_t{256} << 10;

  // The next line, without its "\n". False once the text has shown that it
  // is no journal: stop reading then.
  bool add_line(std::string_view line);
  // The journal read; none when it had no header.
  [[nodiscard]] std::optional<JournalContents> finish() &&;

 private:
  bool headed_ = false;
  JournalContents contents_;
};

// The whole text, as a file's content (a last line without its "\n" is one
// that a kill cut short, and is left out).
[[nodiscard]] std::optional<JournalContents> parse_journal(std::string_view text);

// Reads the journal open as `file` from its position, as a stream, in blocks of 64 KiB: memory
// holds one line at a time, however large the file. None when it is no
// journal or cannot be read. Blocks on the disk.
[[nodiscard]] std::optional<JournalContents> read_journal(const platform::FileHandle& file);

// Whether the disk shows `attempt` of `action` carried out: the moved file
// at its target; a complete copy there (a regular file that was not there
// before, with its original's size and time); the link made for the source.
// Blocks on the disk.
[[nodiscard]] bool attempt_done(RenameAction action, const JournalAttempt& attempt);

// The entries a journal proves: its "done" items (for a batch that did not
// finish, those the disk shows done), and, for a batch that did not finish,
// each other item the disk shows done (one target at most each).
[[nodiscard]] std::vector<HistoryEntry> proven_entries(const JournalContents& journal);

}  // namespace reelwright::files
