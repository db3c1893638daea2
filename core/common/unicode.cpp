#include "core/common/unicode.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace reelwright::unicode {

char32_t next_code_point_slow(std::string_view text, std::size_t& at) {
  // Written here rather than with ICU's macros, whose indexes are 32-bit: a
  // checksum file or a store need not be that small.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(at);
  std::size_t needed;
  char32_t c;
  // The second byte's range is narrower after some leads: that is what keeps
  // out overlong forms, surrogates and values past U+10FFFF.
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2, c = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3, c = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    ++at;
    return kInvalid;
  }
  std::size_t i = at + 1;
  for (std::size_t k = 0; k < needed; ++k, ++i) {
    // The byte that breaks a sequence is not part of it: the next read
    // starts there.
    if (i >= text.size() || byte(i) < lower || byte(i) > upper) {
      at = i;
      return kInvalid;
    }
    c = (c << 6) | (byte(i) & 0x3F);
    lower = 0x80, upper = 0xBF;
  }
  at = i;
  return c;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Names and store files are mostly ASCII: 32, then eight bytes at a time
    // while they are.
    if (i + 32 <= bytes.size()) {
      std::uint64_t w[4];
      std::memcpy(w, bytes.data() + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) == 0) {
        i += 32;
        continue;
      }
    }
    std::uint64_t word;
    if (i + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (next_code_point(bytes, i) == kInvalid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Names are mostly ASCII: copy such runs whole.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.substr(i, run - i));
    if ((i = run) == bytes.size()) break;
    const std::size_t start = i;
    if (next_code_point(bytes, i) == kInvalid)
      out.append("\xEF\xBF\xBD");
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

bool is_white_space_slow(char32_t c) {
  return c != kInvalid && u_isUWhiteSpace(static_cast<UChar32>(c));
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF are no characters: write U+FFFD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (!is_white_space(next_code_point(text, at))) {
      if (begin == text.size()) begin = start;
      end = at;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : text.substr(0, 0);
}

}  // namespace reelwright::unicode
