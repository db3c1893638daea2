// Names on the command line are outside input (any bytes a file system
// holds): what a report line prints of one is valid UTF-8 holding no C0,
// DEL or C1 character, and reads back to exactly the bytes it came from, so
// two names never print alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "application/cli/cli_output.h"
#include "core/common/unicode.h"
#include "core/platform/path_text.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes a printed text stands for; none when it holds an escape that
// terminal_text never writes.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      out += text[at];
      continue;
    }
    if (++at == text.size()) return std::nullopt;
    switch (text[at]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        if (at + 2 >= text.size()) return std::nullopt;
        const int high = hex_digit(text[at + 1]), low = hex_digit(text[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        at += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string shown = reelwright::cli::terminal_text(name);
  if (!reelwright::platform::is_valid_utf8(shown)) std::abort();
  for (std::size_t at = 0; at < shown.size();) {
    const char32_t c = reelwright::unicode::next_code_point(shown, at);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) std::abort();
  }
  if (unescape(shown) != name) std::abort();
  return 0;
}
