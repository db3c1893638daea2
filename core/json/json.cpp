#include "core/json/json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/common/unicode.h"

namespace reelwright::json {

const Value* Value::find_last(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

const Value* Value::find_first(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

std::size_t Value::count(std::string_view key) const {
  if (kind != Kind::Object) return 0;
  std::size_t n = 0;
  for (const auto& m : members) n += m.first == key;
  return n;
}

std::optional<std::int64_t> Value::as_int64() const {
  if (kind != Kind::Number || !integer_literal) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> Value::as_uint64() const {
  if (kind != Kind::Number || !integer_literal || text.empty()) return std::nullopt;
  if (text == "-0") return 0;
  if (text[0] == '-') return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> Value::as_double() const {
  if (kind != Kind::Number) return std::nullopt;
  // strtod is locale-bound only for the decimal point, and C/"." is what runs here.
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string Value::type_name() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "a boolean";
    case Kind::Number:
      return integer_literal ? "an integer" : "a floating-point number";
    case Kind::String:
      return "a string";
    case Kind::Array:
      return "an array";
    case Kind::Object:
      return "an object";
  }
  return "a value";
}

namespace {

// An explicit stack would do as well; recursion is bounded by max_depth, and
// the default of 128 frames is far from any stack limit.
class Parser {
 public:
  Parser(std::string_view text, ParseOptions options) : s_(text), options_(options) {}

  Result<Value> run() {
    if (s_.size() >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF &&
        static_cast<unsigned char>(s_[1]) == 0xBB && static_cast<unsigned char>(s_[2]) == 0xBF)
      return error("byte-order mark before the value");
    skip_ws();
    if (at_ == s_.size()) return error("EOF while parsing a value");
    Value v;
    if (!value(v, 0)) return fail(message_);
    skip_ws();
    if (at_ != s_.size()) return error("trailing characters");
    return v;
  }

 private:
  std::unexpected<std::string> error(std::string_view what) { return fail(describe(what)); }

  std::string describe(std::string_view what) const {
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
    return fmt::format("{} at line {} column {}", what, line, column);
  }

  bool set_error(std::string_view what) {
    message_ = describe(what);
    return false;
  }

  void skip_ws() {
    while (at_ < s_.size()) {
      char c = s_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }

  bool literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return set_error("expected value");
    at_ += word.size();
    return true;
  }

  bool value(Value& out, std::size_t depth) {
    if (at_ >= s_.size()) return set_error("EOF while parsing a value");
    switch (s_[at_]) {
      case 'n':
        out.kind = Kind::Null;
        return literal("null");
      case 't':
        out.kind = Kind::Bool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = Kind::Bool;
        out.boolean = false;
        return literal("false");
      case '"':
        out.kind = Kind::String;
        return string(out.text);
      case '[':
        return array(out, depth + 1);
      case '{':
        return object(out, depth + 1);
      default:
        if (s_[at_] == '-' || (s_[at_] >= '0' && s_[at_] <= '9')) return number(out);
        return set_error("expected value");
    }
  }

  bool array(Value& out, std::size_t depth) {
    if (depth > options_.max_depth) return set_error("recursion limit exceeded");
    out.kind = Kind::Array;
    ++at_;
    skip_ws();
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return true;
    }
    while (true) {
      skip_ws();
      out.items.emplace_back();
      if (!value(out.items.back(), depth)) return false;
      skip_ws();
      if (at_ >= s_.size()) return set_error("EOF while parsing a list");
      if (s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (s_[at_] == ']') {
        ++at_;
        return true;
      }
      return set_error("expected `,` or `]`");
    }
  }

  bool object(Value& out, std::size_t depth) {
    if (depth > options_.max_depth) return set_error("recursion limit exceeded");
    out.kind = Kind::Object;
    ++at_;
    skip_ws();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return true;
    }
    while (true) {
      skip_ws();
      if (at_ >= s_.size()) return set_error("EOF while parsing an object");
      if (s_[at_] != '"') return set_error("key must be a string");
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (at_ >= s_.size() || s_[at_] != ':') return set_error("expected `:`");
      ++at_;
      skip_ws();
      out.members.emplace_back(std::move(key), Value{});
      if (!value(out.members.back().second, depth)) return false;
      skip_ws();
      if (at_ >= s_.size()) return set_error("EOF while parsing an object");
      if (s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (s_[at_] == '}') {
        ++at_;
        return true;
      }
      return set_error("expected `,` or `}`");
    }
  }

  bool number(Value& out) {
    out.kind = Kind::Number;
    std::size_t start = at_;
    bool integer = true;
    if (s_[at_] == '-') ++at_;
    if (at_ >= s_.size()) return set_error("EOF while parsing a value");
    if (s_[at_] == '0') {
      ++at_;
    } else if (s_[at_] >= '1' && s_[at_] <= '9') {
      while (at_ < s_.size() && is_digit(s_[at_])) ++at_;
    } else {
      return set_error("invalid number");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      integer = false;
      ++at_;
      if (at_ >= s_.size() || !is_digit(s_[at_])) return set_error("invalid number");
      while (at_ < s_.size() && is_digit(s_[at_])) ++at_;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      integer = false;
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (at_ >= s_.size() || !is_digit(s_[at_])) return set_error("invalid number");
      while (at_ < s_.size() && is_digit(s_[at_])) ++at_;
    }
    out.integer_literal = integer;
    out.text.assign(s_.substr(start, at_ - start));
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(unsigned& out) {
    if (at_ + 4 > s_.size()) return set_error("EOF while parsing a string");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex(s_[at_ + i]);
      if (h < 0) return set_error("invalid escape");
      out = out * 16 + static_cast<unsigned>(h);
    }
    at_ += 4;
    return true;
  }

  // Length of the valid UTF-8 sequence starting at `i`, or 0 when invalid
  // (overlong forms, surrogates and values past U+10FFFF included).
  std::size_t utf8_length(std::size_t i) const {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s_[k]); };
    unsigned char c = b(i);
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return 0;
    }
    if (i + n > s_.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
      if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
  }

  bool string(std::string& out) {
    ++at_;  // opening quote
    while (true) {
      // Plain ASCII runs are copied whole; only escapes and multi-byte forms go slowly.
      std::size_t run = at_;
      while (run < s_.size()) {
        unsigned char r = static_cast<unsigned char>(s_[run]);
        if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
        ++run;
      }
      out.append(s_.substr(at_, run - at_));
      at_ = run;
      if (at_ >= s_.size()) return set_error("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return set_error("control character found while parsing a string");
      if (c == '\\') {
        ++at_;
        if (at_ >= s_.size()) return set_error("EOF while parsing a string");
        char e = s_[at_++];
        if (auto c = simple_escape(e)) {
          out += *c;
          continue;
        }
        switch (e) {
          case 'u': {
            unsigned cp = 0;
            if (!hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF)
              return set_error("lone trailing surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (s_.substr(at_, 2) != "\\u")
                return set_error("lone leading surrogate in hex escape");
              at_ += 2;
              unsigned low = 0;
              if (!hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF)
                return set_error("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            unicode::append_utf8(out, static_cast<char32_t>(cp));
            break;
          }
          default:
            return set_error("invalid escape");
        }
        continue;
      }
      std::size_t n = utf8_length(at_);
      if (n == 0) return set_error("invalid unicode code point");
      out.append(s_.substr(at_, n));
      at_ += n;
    }
  }

  std::string_view s_;
  ParseOptions options_;
  std::size_t at_ = 0;
  std::string message_;
};

}  // namespace

Result<Value> parse(std::string_view text, ParseOptions options) {
  return Parser(text, options).run();
}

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

}  // namespace reelwright::json
