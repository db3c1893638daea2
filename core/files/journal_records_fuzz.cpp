// A journal is outside input (a file named like one, a damaged disk): any
// text is read without a crash, the stream reader gives what the whole-text
// reader gives, and what is read writes back to lines that read the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/files/journal_records.h"

namespace {

using namespace reelwright::files;

// The lines of `contents`, as a journal writer gives them.
std::string written(const JournalContents& contents) {
  std::string text = journal_header_line(contents.action);
  for (const auto& entry : contents.done) text += journal_done_line(entry.source, entry.new_path);
  for (const auto& attempt : contents.pending) text += journal_attempt_line(attempt);
  if (contents.end) text += journal_end_line(*contents.end);
  return text;
}

bool same(const JournalContents& a, const JournalContents& b) {
  if (a.action != b.action || a.pending != b.pending || a.end != b.end ||
      a.done.size() != b.done.size())
    return false;
  for (std::size_t i = 0; i < a.done.size(); ++i)
    if (a.done[i].source != b.done[i].source || a.done[i].new_path != b.done[i].new_path)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto whole = parse_journal(text);

  int pipe_fds[2];
  if (size < 60000 && ::pipe(pipe_fds) == 0) {
    // Within one pipe buffer, so the write never waits for the reader.
    const bool sent = ::write(pipe_fds[1], data, size) == static_cast<ssize_t>(size);
    ::close(pipe_fds[1]);
    const auto streamed = read_journal(reelwright::platform::FileHandle(pipe_fds[0]));
    if (sent && (whole.has_value() != streamed.has_value() || (whole && !same(*whole, *streamed))))
      std::abort();
  }
  if (!whole) return 0;
  const auto again = parse_journal(written(*whole));
  // Done items come before attempts in the rewrite; a journal's attempts
  // after its last "done" are the ones kept, so the records read the same.
  if (!again || !same(*whole, *again)) std::abort();
  return 0;
}
