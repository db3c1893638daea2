#include "core/web/error_body.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/platform/path_text.h"

namespace reelwright::web {
namespace {

// JSON levels tried on top of the base form: one for a value echoed in JSON,
// more for a JSON body echoed inside a JSON string.
constexpr int kJsonLevels = 3;

// How the innermost layer of the text is read.
enum class Base { Raw, Percent, Form, Html };

// A run of a secret's characters this long, in order, is masked wherever it
// stands: a service that echoes three quarters of a token gives it away as
// surely as one that echoes all of it.
constexpr std::size_t kRevealingRun = 8;

// One decoded character: up to four UTF-8 bytes, and where it ends in the text.
struct Unit {
  char bytes[4] = {};
  std::uint8_t size = 0;
  std::size_t end = 0;

  bool is(char c) const { return size == 1 && bytes[0] == c; }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Unit byte_unit(char c, std::size_t end) {
  Unit u;
  u.bytes[0] = c;
  u.size = 1;
  u.end = end;
  return u;
}

Unit code_point_unit(char32_t cp, std::size_t end) {
  Unit u;
  u.end = end;
  auto put = [&](unsigned v) { u.bytes[u.size++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return u;
}

class Decoder {
 public:
  Decoder(std::string_view text, Base base) : text_(text), base_(base) {}

  // The character at `at` read through `level` JSON layers; none where the
  // text ends or holds no valid form there.
  std::optional<Unit> unit(std::size_t at, int level) const {
    if (level == 0) return base_unit(at);
    std::optional<Unit> u = unit(at, level - 1);
    if (!u || !u->is('\\')) return u;
    std::optional<Unit> e = unit(u->end, level - 1);
    if (!e || e->size != 1) return std::nullopt;
    switch (e->bytes[0]) {
      case '"':
      case '\\':
      case '/':
        return byte_unit(e->bytes[0], e->end);
      case 'b':
        return byte_unit('\b', e->end);
      case 'f':
        return byte_unit('\f', e->end);
      case 'n':
        return byte_unit('\n', e->end);
      case 'r':
        return byte_unit('\r', e->end);
      case 't':
        return byte_unit('\t', e->end);
      case 'u':
        break;
      default:
        return std::nullopt;
    }
    std::size_t end = e->end;
    auto hex4 = [&](std::size_t& pos) -> std::optional<char32_t> {
      char32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        std::optional<Unit> d = unit(pos, level - 1);
        if (!d || d->size != 1 || hex_value(d->bytes[0]) < 0) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(hex_value(d->bytes[0]));
        pos = d->end;
      }
      return v;
    };
    std::optional<char32_t> cp = hex4(end);
    if (!cp || (*cp >= 0xDC00 && *cp <= 0xDFFF)) return std::nullopt;
    if (*cp >= 0xD800 && *cp <= 0xDBFF) {
      // A high surrogate stands for nothing without the low one after it.
      std::optional<Unit> slash = unit(end, level - 1);
      if (!slash || !slash->is('\\')) return std::nullopt;
      std::optional<Unit> letter = unit(slash->end, level - 1);
      if (!letter || !letter->is('u')) return std::nullopt;
      end = letter->end;
      std::optional<char32_t> low = hex4(end);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    return code_point_unit(*cp, end);
  }

 private:
  std::optional<Unit> base_unit(std::size_t at) const {
    if (at >= text_.size()) return std::nullopt;
    const char c = text_[at];
    if (base_ != Base::Raw && c == '%' && at + 2 < text_.size()) {
      const int hi = hex_value(text_[at + 1]);
      const int lo = hex_value(text_[at + 2]);
      if (hi >= 0 && lo >= 0) return byte_unit(static_cast<char>(hi * 16 + lo), at + 3);
    }
    if (base_ == Base::Form && c == '+') return byte_unit(' ', at + 1);
    if (base_ == Base::Html && c == '&') {
      if (std::optional<Unit> entity = html_entity(at)) return entity;
    }
    return byte_unit(c, at + 1);
  }

  // The character reference at `at` ("&amp;", "&#38;", "&#x26;"), as an HTML
  // error page writes a value back; none when there is none.
  std::optional<Unit> html_entity(std::size_t at) const {
    static constexpr struct {
      std::string_view name;
      char c;
    } kNamed[] = {{"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
    const std::string_view rest = text_.substr(at);
    for (const auto& named : kNamed)
      if (rest.size() >= named.name.size() &&
          std::equal(named.name.begin(), named.name.end(), rest.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
          }))
        return byte_unit(named.c, at + named.name.size());
    if (rest.size() < 3 || rest[1] != '#') return std::nullopt;
    const bool hex = rest[2] == 'x' || rest[2] == 'X';
    std::size_t i = hex ? 3 : 2;
    const std::size_t digits_start = i;
    char32_t cp = 0;
    for (; i < rest.size() && i < digits_start + 8; ++i) {
      const int d =
          hex ? hex_value(rest[i]) : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);
      if (d < 0) break;
      cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    if (i == digits_start || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return std::nullopt;
    if (i < rest.size() && rest[i] == ';') ++i;
    return code_point_unit(cp, at + i);
  }

  std::string_view text_;
  Base base_;
};

// Where a run of `secret` from its byte `from` that begins at `at` ends,
// read the way `decoder` reads at `level`: the run goes on while the text
// keeps to the secret, and counts once it holds `least` bytes of it; none
// when it does not.
std::optional<std::size_t> run_end(const Decoder& decoder, std::size_t at, int level,
                                   std::string_view secret, std::size_t from, std::size_t least) {
  std::size_t matched = from;
  while (matched < secret.size()) {
    std::optional<Unit> u = decoder.unit(at, level);
    if (!u || u->size > secret.size() - matched ||
        !std::equal(u->bytes, u->bytes + u->size, secret.begin() + matched))
      break;
    matched += u->size;
    at = u->end;
  }
  if (matched - from < least) return std::nullopt;
  return at;
}

// Where a masked run that begins at `at` ends: the whole secret, or any run of
// kRevealingRun of its bytes, in any form the decoders read; `at` when none.
std::size_t masked_end(std::span<const Decoder> decoders, std::size_t at,
                       std::span<const std::string_view> secrets) {
  std::size_t end = at;
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    const std::size_t least = std::min(kRevealingRun, secret.size());
    for (const Decoder& decoder : decoders)
      for (int level = 0; level <= kJsonLevels; ++level) {
        // Only the starts in the secret whose byte the text's first character
        // begins with can match; most positions try none.
        const std::optional<Unit> first = decoder.unit(at, level);
        if (!first) continue;
        for (std::size_t from = secret.find(first->bytes[0]);
             from != std::string_view::npos && from + least <= secret.size();
             from = secret.find(first->bytes[0], from + 1))
          if (auto e = run_end(decoder, at, level, secret, from, least)) end = std::max(end, *e);
      }
  }
  return end;
}

}  // namespace

std::string mask_secrets(std::string_view text, std::span<const std::string_view> secrets,
                         std::size_t limit) {
  const Decoder decoders[] = {
      {text, Base::Raw}, {text, Base::Percent}, {text, Base::Form}, {text, Base::Html}};
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  const auto inside_character = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  std::size_t at = 0;
  while (at < text.size() && at < limit) {
    const std::size_t end = masked_end(decoders, at, secrets);
    if (end > at) {
      out += "***";
      // A run of a secret's bytes can stop inside a character of the text;
      // the rest of that character goes with it, so no broken one is left.
      at = end;
      while (inside_character(at)) ++at;
    } else {
      // Whole characters, so a run never begins inside one either.
      do out += text[at++];
      while (inside_character(at));
    }
  }
  if (at < text.size()) {
    // Finish the character the cut fell into.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      out += text[at++];
    if (at < text.size()) out += "\xE2\x80\xA6";
  }
  return out;
}

std::string error_body_text(std::string_view body, std::span<const std::string_view> secrets) {
  // An occurrence that begins before the cut is at most this much longer in
  // its most roundabout form, so reading this far sees each one whole.
  std::size_t longest = 0;
  for (std::string_view s : secrets) longest = std::max(longest, s.size());
  const std::size_t reach = kErrorBodyLimit + 64 * longest + 64;
  return mask_secrets(platform::utf8_lossy(body.substr(0, reach)), secrets, kErrorBodyLimit);
}

}  // namespace reelwright::web
