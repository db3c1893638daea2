// A journal is outside input (a file named like one, a damaged disk): any
// text is read without a crash, the stream reader gives what the whole-text
// reader gives, and what is read writes back to lines that read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "core/files/journal_records.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"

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

// The text as a file, opened to be read from its start; none when the disk
// refuses. Its name is gone again once it is open.
std::optional<reelwright::platform::FileHandle> as_file(std::string_view text) {
  using namespace reelwright::platform;
  static const std::string path =
      "/tmp/reelwright-journal-fuzz-" + std::to_string(std::random_device{}());
  auto written = open_file(
      path,
      {.access = Access::write, .create = Create::create_or_truncate, .private_to_user = true});
  if (!written || !write_all(*written, text) || !written->close_checked()) return std::nullopt;
  auto file = open_file(path, {});
  (void)remove_file(path);
  if (!file) return std::nullopt;
  return std::move(*file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto whole = parse_journal(text);

  if (const auto file = as_file(text)) {
    const auto streamed = read_journal(*file);
    if (whole.has_value() != streamed.has_value() || (whole && !same(*whole, *streamed)))
      std::abort();
  }
  if (!whole) return 0;
  const auto again = parse_journal(written(*whole));
  // Done items come before attempts in the rewrite; a journal's attempts
  // after its last "done" are the ones kept, so the records read the same.
  if (!again || !same(*whole, *again)) std::abort();
  return 0;
}
