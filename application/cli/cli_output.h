// The two streams of a command-line run, written one whole line at a time so
// that lines keep their order when both go to the same place.
#pragma once

#include <string_view>

namespace reelwright::cli {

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
