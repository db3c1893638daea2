#include "application/cli/cli_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "core/common/unicode.h"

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

// Standard output is written once this much has gathered, or once its
// first line has waited this long.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::chrono::milliseconds kWait{100};

// The monotonic clock as of the last tick: a few milliseconds coarse, which
// the waits above can spare, and a fraction of the precise clock's cost,
// which a run pays for every line.
std::chrono::steady_clock::time_point coarse_now() noexcept {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                               std::chrono::nanoseconds(now.tv_nsec));
}

void append_byte_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

bool plain(unsigned char byte) { return byte >= 0x20 && byte < 0x7f && byte != '\\'; }

// Whether all eight bytes of `w` are plain, with the word-at-a-time tests
// for a byte below, above or equal to a value.
bool all_plain(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t below = (w - kOnes * 0x20) & ~w & kHigh;
  const std::uint64_t above = ((w + kOnes * (0x7f - 0x7e)) | w) & kHigh;
  const std::uint64_t x = w ^ (kOnes * '\\');
  const std::uint64_t backslash = (x - kOnes) & ~x & kHigh;
  return (below | above | backslash) == 0;
}

}  // namespace

void append_terminal_text(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (plain(byte)) {
      // Names are mostly plain ASCII: copy such runs whole.
      std::size_t run = at + 1;
      for (std::uint64_t w; run + 8 <= text.size(); run += 8) {
        std::memcpy(&w, text.data() + run, 8);
        if (!all_plain(w)) break;
      }
      while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
      out.append(text.substr(at, run - at));
      at = run;
    } else if (byte < 0x80) {
      switch (byte) {
        case '\\':
          out += "\\\\";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          append_byte_escape(out, byte);
      }
      ++at;
    } else {
      const std::size_t start = at;
      const char32_t c = unicode::next_code_point(text, at);
      const bool keep = c != static_cast<char32_t>(-1) && !(c >= 0x80 && c <= 0x9f);
      if (keep) {
        out.append(text.substr(start, at - start));
      } else {
        for (std::size_t i = start; i < at; ++i)
          append_byte_escape(out, static_cast<unsigned char>(text[i]));
      }
    }
  }
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_terminal_text(out, text);
  return out;
}

CliOutput::~CliOutput() { flush(); }

CliOutput::CliOutput(CliOutput&& other) noexcept
    : out_fd_(other.out_fd_), err_fd_(other.err_fd_), pending_(std::move(other.pending_)) {
  other.pending_.clear();
}

void CliOutput::out(std::string_view line) const noexcept {
  const auto now = coarse_now();
  // A line that was slow to come (a copy of a large file) says the next
  // will be too: waiting for a block would hide the run's progress.
  const bool slow = now - last_line_ >= kWait;
  last_line_ = now;
  try {
    if (pending_.capacity() < kBlock) pending_.reserve(kBlock + 1024);
    if (pending_.empty()) first_pending_ = now;
    pending_.append(line);
    pending_.push_back('\n');
  } catch (...) {
    // No room to gather it: the line is written on its own, still in order.
    flush();
    write_line(out_fd_, line);
    return;
  }
  if (slow || pending_.size() >= kBlock || now - first_pending_ >= kWait) flush();
}

void CliOutput::out_text(std::string_view text) const noexcept {
  flush();
  write_all(out_fd_, text);
}

void CliOutput::err(std::string_view line) const noexcept {
  flush();
  write_line(err_fd_, line);
}

void CliOutput::err_text(std::string_view text) const noexcept {
  flush();
  write_all(err_fd_, text);
}

void CliOutput::flush() const noexcept {
  if (pending_.empty()) return;
  write_all(out_fd_, pending_);
  pending_.clear();
}

}  // namespace reelwright::cli
