/*
 * Walks a JSON text with one cursor, `at_`, and a stack of open containers, `open_`. The value
 * readers call peek(), which skips white space and classifies the next value by its first byte,
 * and then consume that value. begin_array and begin_object push onto the stack through enter();
 * next() handles commas and closing brackets and pops it. Strings and keys share scan_string,
 * which decodes or merely checks. A failure does not rewind the cursor, so reading cannot sensibly
 * go on after one.
 */
#include "core/json/json_reader.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "core/common/unicode.h"

namespace reelwright::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The character that the one-letter JSON escape `\e` stands for (e is one of
// " \ / b f n r t); nullopt for any other letter, `u` included.
std::optional<char> simple_escape(char e) {
  switch (e) {
    case '"':
    case '\\':
    case '/':
      return e;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

// The digit's value, or -1 for a character that is not hexadecimal; 'b' gives 98 - 97 + 10 = 11.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Reader::Reader(std::string_view text, std::size_t max_depth) : s_(text), max_depth_(max_depth) {}

std::unexpected<std::string> Reader::error(std::string_view what) const {
  // Line and column as people count them, for hand-edited stores.
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at_ && i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return fail(fmt::format("{} at line {} column {}", what, line, column));
}

void Reader::skip_ws() {
  while (at_ < s_.size()) {
    const char c = s_[at_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++at_;
  }
}

Result<Kind> Reader::peek() {
  // Checked only at offset 0, to give a mark its own message; elsewhere between values the same
  // bytes end in "expected value". The casts matter because plain char may be signed, and 0xEF
  // would then compare as negative.
  if (at_ == 0 && s_.size() >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF &&
      static_cast<unsigned char>(s_[1]) == 0xBB && static_cast<unsigned char>(s_[2]) == 0xBF)
    return error("byte-order mark before the value");
  skip_ws();
  if (at_ >= s_.size()) return error("EOF while parsing a value");
  // The first byte alone decides: "nul" counts as Null here and fails later in literal().
  switch (s_[at_]) {
    case 'n':
      return Kind::Null;
    case 't':
    case 'f':
      return Kind::Bool;
    case '"':
      return Kind::String;
    case '[':
      return Kind::Array;
    case '{':
      return Kind::Object;
    default:
      if (s_[at_] == '-' || is_digit(s_[at_])) return Kind::Number;
      return error("expected value");
  }
}

Status Reader::literal(std::string_view word) {
  // substr stops at the end of the text, so a cut-off "tru" compares unequal. What follows the
  // word is not looked at here: in "nullx" the x is left for next() or finish() to reject.
  if (s_.substr(at_, word.size()) != word) return error("expected value");
  at_ += word.size();
  return {};
}

Status Reader::null() {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Null) return error("expected null");
  return literal("null");
}

Result<bool> Reader::boolean() {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Bool) return error("expected a boolean");
  const bool value = s_[at_] == 't';
  if (auto ok = literal(value ? "true" : "false"); !ok) return std::unexpected(ok.error());
  return value;
}

Result<NumberLiteral> Reader::number() {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Number) return error("expected a number");
  const std::size_t start = at_;
  bool integer = true;
  if (s_[at_] == '-') ++at_;
  if (at_ >= s_.size()) return error("EOF while parsing a value");
  // A leading zero ends the integer part. For "01" the literal is "0", and the 1 left behind fails
  // in next() or finish().
  if (s_[at_] == '0') {
    ++at_;
  } else if (s_[at_] >= '1' && s_[at_] <= '9') {
    while (at_ < s_.size() && is_digit(s_[at_])) ++at_;
  } else {
    return error("invalid number");
  }
  if (at_ < s_.size() && s_[at_] == '.') {
    integer = false;
    ++at_;
    // At least one digit must follow the point, so "1." fails; the exponent below has the same
    // rule, so "1e+" fails too.
    if (at_ >= s_.size() || !is_digit(s_[at_])) return error("invalid number");
    while (at_ < s_.size() && is_digit(s_[at_])) ++at_;
  }
  if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
    integer = false;
    ++at_;
    if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
    if (at_ >= s_.size() || !is_digit(s_[at_])) return error("invalid number");
    while (at_ < s_.size() && is_digit(s_[at_])) ++at_;
  }
  // For "-1.50e+3" the literal is all eight characters with `integer` false. It is a view, valid
  // as long as the text is.
  return NumberLiteral{s_.substr(start, at_ - start), integer};
}

Result<std::string> Reader::string() {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::String) return error("expected a string");
  std::string out;
  if (auto ok = scan_string(&out); !ok) return std::unexpected(ok.error());
  return out;
}

Status Reader::skip() {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case Kind::Null:
      return null();
    case Kind::Bool: {
      auto b = boolean();
      if (!b) return std::unexpected(b.error());
      return {};
    }
    case Kind::Number: {
      auto n = number();
      if (!n) return std::unexpected(n.error());
      return {};
    }
    case Kind::String:
      // With no output string, escapes and UTF-8 are still checked but nothing is stored.
      return scan_string(nullptr);
    case Kind::Array: {
      // Recursion is bounded by the depth limit that begin_array keeps.
      if (auto ok = begin_array(); !ok) return ok;
      for (;;) {
        auto more = next_item();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto ok = skip(); !ok) return ok;
      }
    }
    case Kind::Object: {
      if (auto ok = begin_object(); !ok) return ok;
      // Keys are decoded even when skipping, into one buffer reused for the members of this
      // object.
      std::string key;
      for (;;) {
        auto more = next_member(key);
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto ok = skip(); !ok) return ok;
      }
    }
  }
  return {};
}

Status Reader::enter(char open) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (s_[at_] != open) return error(open == '[' ? "expected an array" : "expected an object");
  // Tested before the push and before the cursor moves, so the error points at the bracket. With a
  // limit of 128, 128 containers may be open at once and the 129th fails.
  if (open_.size() + 1 > max_depth_) return error("recursion limit exceeded");
  ++at_;
  if (open_.capacity() == 0) open_.reserve(8);  // one allocation for the usual depths
  open_.push_back({open == '[' ? ']' : '}', false});
  return {};
}

Status Reader::begin_object() { return enter('{'); }
Status Reader::begin_array() { return enter('['); }

Result<bool> Reader::next(char close, std::string_view eof) {
  // The innermost open container must be of the kind asked for, so next_item inside an object
  // fails instead of consuming its brace.
  if (open_.empty() || open_.back().close != close)
    return error(close == ']' ? "not in an array" : "not in an object");
  skip_ws();
  if (at_ >= s_.size()) return error(eof);
  Open& open = open_.back();
  // Closing is tested before commas, which lets "[]" end at once. In "[1,]" the comma gives true,
  // and the value read that follows then fails on the bracket; in an object the key check fails
  // likewise.
  if (s_[at_] == close) {
    ++at_;
    open_.pop_back();
    return false;
  }
  // The first element needs no comma, and nothing is consumed for it. In "[,1]" this gives true
  // and the caller's value read fails on the comma.
  if (!open.started) {
    open.started = true;
    return true;
  }
  if (s_[at_] == ',') {
    ++at_;
    return true;
  }
  return error(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
}

Result<bool> Reader::next_item() { return next(']', "EOF while parsing a list"); }

Result<bool> Reader::next_member(std::string& key) {
  auto more = next('}', "EOF while parsing an object");
  if (!more || !*more) return more;
  skip_ws();
  if (at_ >= s_.size()) return error("EOF while parsing an object");
  if (s_[at_] != '"') return error("key must be a string");
  // scan_string appends, so the previous member's key has to go first.
  key.clear();
  if (auto ok = scan_string(&key); !ok) return std::unexpected(ok.error());
  skip_ws();
  if (at_ >= s_.size() || s_[at_] != ':') return error("expected `:`");
  ++at_;
  return true;
}

Status Reader::finish() {
  // A container still on the stack means the caller has not read up to its closing bracket.
  if (!open_.empty()) return error("EOF while parsing a value");
  skip_ws();
  if (at_ != s_.size()) return error("trailing characters");
  return {};
}

Status Reader::hex4(unsigned& out) {
  if (at_ + 4 > s_.size()) return error("EOF while parsing a string");
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex(s_[at_ + i]);
    if (h < 0) return error("invalid escape");
    // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 14, 233. The cursor
    // moves only once all four are good.
    out = out * 16 + static_cast<unsigned>(h);
  }
  at_ += 4;
  return {};
}

// The string at the reader's place, decoded into `out` (checked and dropped
// when `out` is null).
Status Reader::scan_string(std::string* out) {
  // Callers have already seen the quote at `at_`, so it is stepped over unchecked.
  ++at_;  // opening quote
  for (;;) {
    // Plain ASCII runs are copied whole; only escapes and multi-byte forms go slowly.
    std::size_t run = at_;
    // Eight bytes at a time while none of them stops the run (the test may
    // stop early, never late; the byte loop then finds the stop).
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    // The bound keeps the eight-byte load inside the text; a shorter tail is left to the byte
    // loop.
    while (run + 8 <= s_.size()) {
      std::uint64_t w;
      std::memcpy(&w, s_.data() + run, 8);
      const std::uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
      // A byte's high bit ends up set when it is below 0x20, a quote, a backslash or not ASCII.
      // The xor turns a matching byte into 0, and 0 - 1 = 0xFF has the high bit; a space gives
      // 0x20 - 0x20 = 0 and passes. Only whether some bit is set matters, so byte order does not.
      const std::uint64_t stop = ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                                 ((backslash - kOnes) & ~backslash) | w;
      if (stop & kHigh) break;
      run += 8;
    }
    while (run < s_.size()) {
      const unsigned char r = static_cast<unsigned char>(s_[run]);
      if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
      ++run;
    }
    if (out) out->append(s_.substr(at_, run - at_));
    at_ = run;
    if (at_ >= s_.size()) return error("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(s_[at_]);
    if (c == '"') {
      ++at_;
      return {};
    }
    if (c < 0x20) return error("control character found while parsing a string");
    if (c == '\\') {
      ++at_;
      if (at_ >= s_.size()) return error("EOF while parsing a string");
      const char e = s_[at_++];
      if (auto simple = simple_escape(e)) {
        if (out) out->push_back(*simple);
        continue;
      }
      if (e != 'u') return error("invalid escape");
      unsigned cp = 0;
      if (auto ok = hex4(cp); !ok) return ok;
      // A trailing surrogate means something only after a leading one, and pairs are consumed
      // together below, so one met here stands alone.
      if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone trailing surrogate in hex escape");
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (s_.substr(at_, 2) != "\\u") return error("lone leading surrogate in hex escape");
        at_ += 2;
        unsigned low = 0;
        if (auto ok = hex4(low); !ok) return ok;
        if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
        // Joins the pair, ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out) unicode::append_utf8(*out, static_cast<char32_t>(cp));
      continue;
    }
    // `end` is a separate cursor, so `at_` still marks the start of the sequence: an error points
    // there, and the checked bytes are copied as they stand.
    std::size_t end = at_;
    if (unicode::next_code_point(s_, end) == unicode::kInvalid)
      return error("invalid unicode code point");
    if (out) out->append(s_.substr(at_, end - at_));
    at_ = end;
  }
}

}  // namespace reelwright::json
