// The two streams of a command-line run, written one whole line at a time so
// that lines keep their order when both go to the same place.
#pragma once

#include <string>
#include <string_view>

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
  // File descriptors; the process's standard output and error by default.
  explicit CliOutput(int out_fd = 1, int err_fd = 2) : out_fd_(out_fd), err_fd_(err_fd) {}

  // Writes `line` and a line feed at once. A closed, missing or broken
  // stream is ignored: the run and its exit code do not depend on it.
  void out(std::string_view line) const noexcept;
  void err(std::string_view line) const noexcept;
  // Writes `text` as it is (for the usage text, which ends its own lines).
  void out_text(std::string_view text) const noexcept;
  void err_text(std::string_view text) const noexcept;

 private:
  int out_fd_;
  int err_fd_;
};

}  // namespace reelwright::cli
