#include "application/cli/cli_output.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/common/unicode.h"
#include "core/platform/coarse_clock.h"

namespace reelwright::cli {
namespace {

void write_line(const platform::TextOutput& to, std::string_view line) noexcept {
  try {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line);
    buffer.push_back('\n');
    to.write(buffer);
  } catch (...) {
    // Out of memory for one line: write it in two calls rather than not at all.
    to.write(line);
    to.write("\n");
  }
}

// Standard output is written once this much has gathered, or once its
// first line has waited this long.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::chrono::milliseconds kWait{100};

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
  // Nearly every path and name is plain throughout: one look, one copy.
  std::size_t plain_end = 0;
  for (std::uint64_t w; plain_end + 8 <= text.size(); plain_end += 8) {
    std::memcpy(&w, text.data() + plain_end, 8);
    if (!all_plain(w)) break;
  }
  while (plain_end < text.size() && plain(static_cast<unsigned char>(text[plain_end]))) ++plain_end;
  out.append(text.substr(0, plain_end));
  for (std::size_t at = plain_end; at < text.size();) {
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
    : out_(other.out_), err_(other.err_), pending_(std::move(other.pending_)) {
  other.pending_.clear();
}

void CliOutput::out(std::string_view line) const noexcept {
  // Coarse: the waits can spare a few milliseconds, and a run asks the
  // clock for every line.
  const auto now = platform::coarse_steady_now();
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
    write_line(out_, line);
    return;
  }
  if (slow || pending_.size() >= kBlock || now - first_pending_ >= kWait) flush();
}

void CliOutput::out_text(std::string_view text) const noexcept {
  flush();
  out_.write(text);
}

void CliOutput::err(std::string_view line) const noexcept {
  flush();
  write_line(err_, line);
}

void CliOutput::err_text(std::string_view text) const noexcept {
  flush();
  err_.write(text);
}

void CliOutput::flush() const noexcept {
  if (pending_.empty()) return;
  out_.write(pending_);
  pending_.clear();
}

}  // namespace reelwright::cli
