#include "application/cli/cli_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace reelwright::cli {
namespace {

void write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: drop the rest
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_line(int fd, std::string_view line) noexcept {
  try {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line);
    buffer.push_back('\n');
    write_all(fd, buffer);
  } catch (...) {
    // Out of memory for one line: write it in two calls rather than not at all.
    write_all(fd, line);
    write_all(fd, "\n");
  }
}

}  // namespace

void CliOutput::out(std::string_view line) const noexcept { write_line(out_fd_, line); }
void CliOutput::err(std::string_view line) const noexcept { write_line(err_fd_, line); }
void CliOutput::out_text(std::string_view text) const noexcept { write_all(out_fd_, text); }
void CliOutput::err_text(std::string_view text) const noexcept { write_all(err_fd_, text); }

}  // namespace reelwright::cli
