// The two streams of a command-line run. Standard output is gathered and
// written in blocks, and always before a line goes to standard error, so
// when both go to the same place the lines keep the order they were written
// in, at a fraction of the system calls. A block is written once it has
// gathered 64 KiB or its first line is 100 ms old, and a line that took as
// long to come is written at once, so slow work still shows its progress.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/platform/standard_output.h"

namespace reelwright::cli {

// `text` (a path, a name, a message holding one) as a report line shows it:
// valid UTF-8 kept as it is, but control characters written out, the way
// `ls` does ("\t", "\n", "\r", any other C0 character or DEL as "\x1b",
// a C1 character as its two bytes "\xc2\x9b"), each byte that is not part of
// valid UTF-8 as "\xff", and a backslash as "\\". So no name can move the
// cursor, retitle the terminal or forge a line of its own, and two different
// names never print alike.
[[nodiscard]] std::string terminal_text(std::string_view text);
// The same, appended to `out`.
void append_terminal_text(std::string& out, std::string_view text);

class CliOutput {
 public:
  // The process's standard output and error by default.
  explicit CliOutput(platform::TextOutput out = platform::TextOutput::standard_output(),
                     platform::TextOutput err = platform::TextOutput::standard_error())
      : out_(out), err_(err) {}
  // Pending output is written first.
  ~CliOutput();
  // One owner for what is pending: moving leaves the source empty.
  CliOutput(CliOutput&& other) noexcept;
  CliOutput(const CliOutput&) = delete;
  CliOutput& operator=(const CliOutput&) = delete;
  CliOutput& operator=(CliOutput&&) = delete;

  // Queues `line` and a line feed for standard output (above).
  void out(std::string_view line) const noexcept;
  // Writes `line` and a line feed at once, after what standard output has
  // pending. A closed, missing or broken stream is ignored: the run and its
  // exit code do not depend on it.
  void err(std::string_view line) const noexcept;
  // The same for `text` as it is (for the usage text, which ends its own
  // lines).
  void out_text(std::string_view text) const noexcept;
  void err_text(std::string_view text) const noexcept;
  // Writes what standard output has pending. A run calls it before it ends
  // and before anything else writes to the same stream.
  void flush() const noexcept;

 private:
  platform::TextOutput out_;
  platform::TextOutput err_;
  // Standard output's pending text: the writing is buffered, not the object.
  mutable std::string pending_;
  mutable std::chrono::steady_clock::time_point first_pending_{};
  mutable std::chrono::steady_clock::time_point last_line_{};
};

}  // namespace reelwright::cli
