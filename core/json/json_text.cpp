#include "core/json/json_text.h"

#include <cstdint>
#include <cstring>

#include "core/common/unicode.h"

namespace reelwright::json {

std::string compact_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string string_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_string_text(out, text);
  return out;
}

// Names and paths are long and nearly always plain, so they are looked at
// eight bytes at a time.
std::size_t plain_run_end(std::string_view s, std::size_t at, bool& beyond_ascii) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  // Some byte of `w` is zero / below `n` (n <= 128): exact for the word as a whole.
  const auto has_zero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  const auto has_below = [](std::uint64_t w, unsigned n) { return (w - kOnes * n) & ~w & kHigh; };
  std::uint64_t seen = 0;
  for (; at + 8 <= s.size(); at += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + at, 8);
    seen |= w;
    if (has_below(w, 0x20) | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) break;
  }
  beyond_ascii |= (seen & kHigh) != 0;
  for (; at < s.size(); ++at) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x20 || c == '"' || c == '\\') break;
    beyond_ascii |= c >= 0x80;
  }
  return at;
}

void append_string_text(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t start = out.size();
  out.push_back('"');
  bool beyond_ascii = false;
  for (std::size_t at = 0;;) {
    const std::size_t end = plain_run_end(text, at, beyond_ascii);
    out.append(text.substr(at, end - at));
    if (end == text.size()) break;
    at = end + 1;
    const auto c = static_cast<unsigned char>(text[end]);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.push_back('"');
  // Only a text with bytes beyond ASCII can be ill-formed; it is written
  // again with U+FFFD in place of its bad bytes, as nlohmann's replacing
  // writer does.
  if (beyond_ascii && !unicode::is_valid_utf8(text)) {
    out.resize(start);
    append_string_text(out, unicode::utf8_lossy(text));
  }
}

std::string store_text(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace reelwright::json
