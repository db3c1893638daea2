/*
 * Supplies the text functions that scripts call, binding script names and parameter kinds to
 * lambdas that read their arguments from a span. Short jobs are done in the lambda, longer ones in
 * the helpers above. Positions and lengths in scripts count Unicode scalars while std::string
 * works in bytes, so scalar_offset converts on the way in and scalar_count on the way out.
 * Functions that change a text end in update_text, which writes the first argument and also
 * returns the new text. Bad input and oversized results come back as a failed Result.
 */
#include "core/format/text_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/engine.h"
#include "core/format/limits.h"
#include "core/format/std_function_args.h"
#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

using P = ParamKind;
using Span = std::span<Value>;

// Charges for a scan by its length in bytes. The division rounds down, so a text shorter than
// kBytesPerOperation adds nothing. Callers pass a refusal on before they start the scan.
Status scan_cost(CallContext& ctx, std::size_t bytes) {
  return ctx.charge(bytes / kBytesPerOperation);
}

// A character's case mapping: a character again, or a text when the mapping
// gives several ("ß" upper-cases to "SS").
Result<Value> case_mapped(char32_t c, std::string (*map)(std::string_view)) {
  // The mapping works on texts, so the character makes a round trip through UTF-8. 'a' comes back
  // as one scalar and stays a character; 'ß' comes back as "SS", two scalars, and becomes a text.
  std::string one;
  append_utf8(one, c);
  std::string s = map(one);
  if (scalar_count(s) == 1) {
    std::size_t at = 0;
    return Value::character(next_scalar(s, at));
  }
  return Value(std::move(s));
}

// Takes the text by value because a caller may hand in the string held by self, as replace does
// for an empty search text. The copy is complete before self is overwritten.
Result<Value> update_text(Value& self, std::string text) {
  self = Value(text);
  return Value(std::move(text));
}

// Counts the scalars in front of the byte. The position must not lie past the end of t, or substr
// throws.
std::int64_t scalar_index_of(std::string_view t, std::size_t byte) {
  return static_cast<std::int64_t>(scalar_count(t.substr(0, byte)));
}

// The search runs on bytes and only its ends are converted. In "😀éab" the "b" is found at byte 4 +
// 2 + 1 = 7, and three scalars precede it, so the result is 3. A negative start counts from the
// end: -3 in "abcabc" starts at index 3.
Result<Value> index_of_text(CallContext& ctx, const std::string& t, const Value& what,
                            std::int64_t start) {
  if (auto c = scan_cost(ctx, t.size()); !c) return fail(c.error());
  std::size_t from = scalar_offset(t, clamp_index(start, scalar_count(t)));
  std::size_t at = t.find(text_piece(what), from);
  if (at == std::string::npos) return Value::integer(-1);
  return Value::integer(scalar_index_of(t, at));
}

// Clamps both ends, so a request past the text gives a shorter result and not an error. For
// "abcdef" with start 4 and len 10, n is 6, s is 4 and count is min(10, 2) = 2, which gives "ef".
Result<Value> sub_string(const std::string& t, std::int64_t start, std::int64_t len) {
  const std::size_t n = scalar_count(t);
  std::size_t s = clamp_index(start, n);
  // Comparing len with n - s avoids the sum of start and len, which could overflow when the form
  // without a length passes INT64_MAX.
  std::size_t count = len < 0 ? 0 : std::min(static_cast<std::size_t>(len), n - s);
  std::size_t from = scalar_offset(t, s);
  std::size_t to = from + scalar_offset(std::string_view(t).substr(from), count);
  return Value(t.substr(from, to - from));
}

Result<Value> split_text(const std::string& t, const Value& sep) {
  std::vector<Value> parts;
  std::string s = text_piece(sep);
  // An empty separator needs its own path: find would match at the same position each time and the
  // loop below would never advance.
  if (s.empty()) {
    for (std::size_t at = 0; at < t.size();) {
      if (parts.size() >= kMaxArrayLength) return fail("array too long");
      parts.push_back(Value::character(next_scalar(t, at)));
    }
    return Value::array(std::move(parts));
  }
  std::size_t from = 0;
  while (true) {
    // Tested before each piece is added. The last turn's test also covers the piece added after
    // the loop, so the array never exceeds kMaxArrayLength.
    if (parts.size() >= kMaxArrayLength) return fail("array too long");
    std::size_t at = t.find(s, from);
    if (at == std::string::npos) break;
    parts.emplace_back(t.substr(from, at - from));
    from = at + s.size();
  }
  // What follows the last separator is a piece even when it is empty, so "a," gives "a" and an
  // empty text. A text without the separator comes back whole as the only piece.
  parts.emplace_back(t.substr(from));
  return Value::array(std::move(parts));
}

Result<Value> split_white_space(const std::string& t) {
  std::vector<Value> parts;
  std::string word;
  for (std::size_t at = 0; at < t.size();) {
    std::size_t start = at;
    char32_t c = next_scalar(t, at);
    if (is_white_space(c)) {
      // Leading blanks and runs of blanks find the word empty and add nothing, so this split
      // yields no empty pieces, unlike the one by separator.
      if (!word.empty()) {
        if (parts.size() >= kMaxArrayLength) return fail("array too long");
        parts.emplace_back(std::move(word));
        // A moved-from string has unspecified content, so it is cleared before the next word is
        // gathered.
        word.clear();
      }
    } else {
      word.append(t, start, at - start);
    }
  }
  if (!word.empty()) parts.emplace_back(std::move(word));
  return Value::array(std::move(parts));
}

Result<Value> parse_int(std::string_view t, std::int64_t radix) {
  // Tested at full width, before the cast to int could cut a large radix down to a valid one.
  // from_chars requires a base in this range.
  if (radix < 2 || radix > 36) return fail(fmt::format("radix {} is not between 2 and 36", radix));
  std::string_view s = trim_white_space(t);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Reads the digits as an unsigned magnitude. from_chars takes no sign for an unsigned type, so
  // "+-1" fails once its first sign is removed.
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, static_cast<int>(radix));
  if (s.empty() || ec != std::errc() || p != s.data() + s.size())
    return fail(fmt::format("cannot read an integer from \"{}\"", t.substr(0, 64)));
  // The negative side reaches one further than the positive: 9223372036854775808 is accepted only
  // after a minus sign.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : INT64_MAX;
  if (v > limit) return fail(fmt::format("integer out of range: \"{}\"", t.substr(0, 64)));
  // Negating in unsigned arithmetic avoids signed overflow at the lowest value: for v = 2^63, 0 -
  // v is 2^63 again, which converts to INT64_MIN.
  return Value::integer(negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v));
}

Result<Value> parse_float(std::string_view t) {
  std::string_view s = trim_white_space(t);
  // from_chars reads a leading minus but refuses a plus, so the plus is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // Leftover input such as the "x" in "1.5x" and values beyond a double such as "1e999" are
  // errors, not partial or infinite results.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size())
    return fail(fmt::format("cannot read a number from \"{}\"", t.substr(0, 64)));
  return Value::floating(d);
}

Result<Value> to_text(const Value& v, bool debug) {
  std::string out;
  bool ok = debug ? append_debug(out, v, kMaxTextBytes) : append_display(out, v, kMaxTextBytes);
  if (!ok) return fail("text too long");
  return Value(std::move(out));
}

}  // namespace

// A name may be registered several times with different parameter kinds, as to_upper is for a text
// and a character. The lambdas index and convert their arguments unchecked, so each body must
// agree with its list of kinds.
void register_text_functions(ScriptEngine& e) {
  e.register_function("len", {P::Text}, [](CallContext& ctx, Span a) -> Result<Value> {
    if (auto c = scan_cost(ctx, a[0].as_text().size()); !c) return fail(c.error());
    return Value::integer(static_cast<std::int64_t>(scalar_count(a[0].as_text())));
  });
  e.register_function("is_empty", {P::Text}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].as_text().empty());
  });
  // The trailing true accompanies the functions that write a[0] through update_text. Keep the two
  // together when adding one.
  e.register_function(
      "to_upper", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        return update_text(a[0], to_upper_full(a[0].as_text()));
      },
      true);
  e.register_function(
      "to_lower", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        return update_text(a[0], to_lower_full(a[0].as_text()));
      },
      true);
  e.register_function("to_upper", {P::Char}, [](CallContext&, Span a) {
    return case_mapped(a[0].as_char(), to_upper_full);
  });
  e.register_function("to_lower", {P::Char}, [](CallContext&, Span a) {
    return case_mapped(a[0].as_char(), to_lower_full);
  });
  e.register_function(
      "trim", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        return update_text(a[0], std::string(trim_white_space(a[0].as_text())));
      },
      true);
  e.register_function(
      "trim_start", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        return update_text(a[0], std::string(trim_white_space_start(a[0].as_text())));
      },
      true);
  e.register_function(
      "trim_end", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        return update_text(a[0], std::string(trim_white_space_end(a[0].as_text())));
      },
      true);
  e.register_function(
      "contains", {P::Text, P::TextOrChar}, [](CallContext&, Span a) -> Result<Value> {
        return Value::boolean(a[0].as_text().find(text_piece(a[1])) != std::string::npos);
      });
  e.register_function("starts_with", {P::Text, P::TextOrChar},
                      [](CallContext&, Span a) -> Result<Value> {
                        return Value::boolean(a[0].as_text().starts_with(text_piece(a[1])));
                      });
  e.register_function("ends_with", {P::Text, P::TextOrChar},
                      [](CallContext&, Span a) -> Result<Value> {
                        return Value::boolean(a[0].as_text().ends_with(text_piece(a[1])));
                      });
  e.register_function("index_of", {P::Text, P::TextOrChar}, [](CallContext& ctx, Span a) {
    return index_of_text(ctx, a[0].as_text(), a[1], 0);
  });
  e.register_function("index_of", {P::Text, P::TextOrChar, P::Int}, [](CallContext& ctx, Span a) {
    return index_of_text(ctx, a[0].as_text(), a[1], a[2].as_int());
  });
  e.register_function("sub_string", {P::Text, P::Int}, [](CallContext&, Span a) {
    return sub_string(a[0].as_text(), a[1].as_int(), INT64_MAX);
  });
  e.register_function("sub_string", {P::Text, P::Int, P::Int}, [](CallContext&, Span a) {
    return sub_string(a[0].as_text(), a[1].as_int(), a[2].as_int());
  });
  e.register_function(
      "truncate", {P::Text, P::Int},
      [](CallContext&, Span a) -> Result<Value> {
        // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
        // length and keep the whole text.
        std::int64_t n = std::max<std::int64_t>(a[1].as_int(), 0);
        const std::string& t = a[0].as_text();
        return update_text(a[0], t.substr(0, scalar_offset(t, static_cast<std::size_t>(n))));
      },
      true);
  e.register_function(
      "replace", {P::Text, P::TextOrChar, P::TextOrChar},
      [](CallContext&, Span a) -> Result<Value> {
        const std::string& t = a[0].as_text();
        std::string find = text_piece(a[1]), with = text_piece(a[2]);
        // An empty search text would match without advancing and loop forever, so the text is
        // returned unchanged.
        if (find.empty()) return update_text(a[0], t);
        std::string out;
        std::size_t from = 0;
        // The search resumes behind the match in the source, so inserted text is not searched
        // again: replacing "a" by "aa" in "aaa" gives six letters and ends.
        for (std::size_t at; (at = t.find(find, from)) != std::string::npos;
             from = at + find.size()) {
          out.append(t, from, at - from);
          out += with;
          if (out.size() > kMaxTextBytes) return fail("text too long");
        }
        out.append(t, from);
        return update_text(a[0], std::move(out));
      },
      true);
  e.register_function(
      "remove", {P::Text, P::TextOrChar},
      [](CallContext&, Span a) -> Result<Value> {
        const std::string& t = a[0].as_text();
        std::string find = text_piece(a[1]);
        if (find.empty()) return update_text(a[0], t);
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = t.find(find, from)) != std::string::npos;
             from = at + find.size())
          out.append(t, from, at - from);
        out.append(t, from);
        return update_text(a[0], std::move(out));
      },
      true);
  e.register_function("split", {P::Text, P::TextOrChar},
                      [](CallContext&, Span a) { return split_text(a[0].as_text(), a[1]); });
  e.register_function("split", {P::Text},
                      [](CallContext&, Span a) { return split_white_space(a[0].as_text()); });
  e.register_function("chars", {P::Text},
                      [](CallContext&, Span a) { return split_text(a[0].as_text(), Value("")); });
  e.register_function("get", {P::Text, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    const std::string& t = a[0].as_text();
    std::int64_t i = a[1].as_int();
    // Only a negative index needs the full count. In "abc", -1 becomes 2, while -4 becomes -1 and
    // yields unit below.
    if (i < 0) i += static_cast<std::int64_t>(scalar_count(t));
    if (i < 0) return Value();
    std::size_t at = scalar_offset(t, static_cast<std::size_t>(i));
    // scalar_offset stops at the end for an index that is too large, so this test catches it
    // before next_scalar, which needs a position inside the text.
    if (at >= t.size()) return Value();
    return Value::character(next_scalar(t, at));
  });
  e.register_function(
      "reverse", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        const std::string& t = a[0].as_text();
        // Start and byte length of each scalar. Copying whole spans backwards keeps multi-byte
        // sequences intact, where reversing the bytes would break them.
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        for (std::size_t at = 0; at < t.size();) {
          std::size_t start = at;
          (void)next_scalar(t, at);
          spans.emplace_back(start, at - start);
        }
        std::string out;
        out.reserve(t.size());
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
          out.append(t, it->first, it->second);
        return update_text(a[0], std::move(out));
      },
      true);
  e.register_function("repeat", {P::Text, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    const std::string& t = a[0].as_text();
    std::int64_t n = a[1].as_int();
    // The empty text must be handled here, since its size is the divisor in the next test.
    if (n <= 0 || t.empty()) return Value("");
    // Dividing the limit avoids a product that could overflow. With a limit of 1048576 bytes, the
    // two-byte "é" may be repeated 524288 times but not 524289.
    if (static_cast<std::uint64_t>(n) > kMaxTextBytes / t.size()) return fail("text too long");
    std::string out;
    out.reserve(t.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out += t;
    return Value(std::move(out));
  });
  e.register_function("to_string", {P::Any},
                      [](CallContext&, Span a) { return to_text(a[0], false); });
  e.register_function("to_debug", {P::Any},
                      [](CallContext&, Span a) { return to_text(a[0], true); });
  e.register_function("parse_int", {P::Text},
                      [](CallContext&, Span a) { return parse_int(a[0].as_text(), 10); });
  e.register_function("parse_int", {P::Text, P::Int}, [](CallContext&, Span a) {
    return parse_int(a[0].as_text(), a[1].as_int());
  });
  e.register_function("parse_float", {P::Text},
                      [](CallContext&, Span a) { return parse_float(a[0].as_text()); });
}

}  // namespace reelwright::format
