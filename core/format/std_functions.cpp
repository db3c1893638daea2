#include "core/format/std_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "core/format/engine.h"
#include "core/format/limits.h"
#include "core/format/unicode_text.h"
#include "core/platform/standard_output.h"

namespace reelwright::format {
namespace {

using P = ParamKind;
using Span = std::span<Value>;

// A text or a character argument as text.
std::string piece(const Value& v) {
  if (v.is(Kind::Text)) return v.as_text();
  std::string s;
  append_utf8(s, v.as_char());
  return s;
}

Status scan_cost(CallContext& ctx, std::size_t bytes) {
  return ctx.charge(bytes / kBytesPerOperation);
}

// Index of a scalar counted from the end when negative, clamped to [0, n].
std::size_t clamp_index(std::int64_t i, std::size_t n) {
  if (i < 0) i += static_cast<std::int64_t>(n);
  if (i < 0) return 0;
  return std::min(static_cast<std::size_t>(i), n);
}

Result<Value> update_text(Value& self, std::string text) {
  self = Value(text);
  return Value(std::move(text));
}

std::int64_t scalar_index_of(std::string_view t, std::size_t byte) {
  return static_cast<std::int64_t>(scalar_count(t.substr(0, byte)));
}

Result<Value> index_of_text(CallContext& ctx, const std::string& t, const Value& what,
                            std::int64_t start) {
  if (auto c = scan_cost(ctx, t.size()); !c) return fail(c.error());
  std::size_t from = scalar_offset(t, clamp_index(start, scalar_count(t)));
  std::size_t at = t.find(piece(what), from);
  if (at == std::string::npos) return Value::integer(-1);
  return Value::integer(scalar_index_of(t, at));
}

Result<Value> sub_string(const std::string& t, std::int64_t start, std::int64_t len) {
  const std::size_t n = scalar_count(t);
  std::size_t s = clamp_index(start, n);
  std::size_t count = len < 0 ? 0 : std::min(static_cast<std::size_t>(len), n - s);
  std::size_t from = scalar_offset(t, s);
  std::size_t to = from + scalar_offset(std::string_view(t).substr(from), count);
  return Value(t.substr(from, to - from));
}

Result<Value> split_text(const std::string& t, const Value& sep) {
  std::vector<Value> parts;
  std::string s = piece(sep);
  if (s.empty()) {
    for (std::size_t at = 0; at < t.size();) {
      if (parts.size() >= kMaxArrayLength) return fail("array too long");
      parts.push_back(Value::character(next_scalar(t, at)));
    }
    return Value::array(std::move(parts));
  }
  std::size_t from = 0;
  while (true) {
    if (parts.size() >= kMaxArrayLength) return fail("array too long");
    std::size_t at = t.find(s, from);
    if (at == std::string::npos) break;
    parts.emplace_back(t.substr(from, at - from));
    from = at + s.size();
  }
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
      if (!word.empty()) {
        if (parts.size() >= kMaxArrayLength) return fail("array too long");
        parts.emplace_back(std::move(word));
        word.clear();
      }
    } else {
      word.append(t, start, at - start);
    }
  }
  if (!word.empty()) parts.emplace_back(std::move(word));
  return Value::array(std::move(parts));
}

Result<Value> parse_int(std::string_view t, int radix) {
  if (radix < 2 || radix > 36) return fail(fmt::format("radix {} is not between 2 and 36", radix));
  std::string_view s = trim_white_space(t);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, radix);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size())
    return fail(fmt::format("cannot read an integer from \"{}\"", t.substr(0, 64)));
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : INT64_MAX;
  if (v > limit) return fail(fmt::format("integer out of range: \"{}\"", t.substr(0, 64)));
  return Value::integer(negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v));
}

Result<Value> parse_float(std::string_view t) {
  std::string_view s = trim_white_space(t);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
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

Result<Value> call_predicate(CallContext& ctx, const Value& fn, const Value& item, std::int64_t i,
                             bool& out) {
  Value args[2] = {item, Value::integer(i)};
  // A closure of one parameter gets the element; of two, also its index.
  auto r = ctx.call(fn, std::span(args, 1));
  if (!r && r.error().starts_with("the closure takes 1")) {
    args[0] = item;
    r = ctx.call(fn, std::span(args, 2));
  }
  if (!r) return r;
  if (!r->is(Kind::Bool)) return fail("the function must return a bool");
  out = r->as_bool();
  return Value();
}

double num(const Value& v) {
  return v.is(Kind::Int) ? static_cast<double>(v.as_int()) : v.as_float();
}

Result<Value> min_max(Span a, bool want_max) {
  if (a[0].is(Kind::Int) && a[1].is(Kind::Int))
    return Value::integer(want_max ? std::max(a[0].as_int(), a[1].as_int())
                                   : std::min(a[0].as_int(), a[1].as_int()));
  double x = num(a[0]), y = num(a[1]);
  return Value::floating(want_max ? std::max(x, y) : std::min(x, y));
}

Result<Value> float_to_int(double d) {
  if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
    return fail("number out of integer range");
  return Value::integer(static_cast<std::int64_t>(d));
}

void register_text(ScriptEngine& e) {
  e.register_function("len", {P::Text}, [](CallContext& ctx, Span a) -> Result<Value> {
    if (auto c = scan_cost(ctx, a[0].as_text().size()); !c) return fail(c.error());
    return Value::integer(static_cast<std::int64_t>(scalar_count(a[0].as_text())));
  });
  e.register_function("is_empty", {P::Text}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].as_text().empty());
  });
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
  e.register_function("to_upper", {P::Char}, [](CallContext&, Span a) -> Result<Value> {
    std::string s = to_upper_full(piece(a[0]));
    if (scalar_count(s) == 1) {
      std::size_t at = 0;
      return Value::character(next_scalar(s, at));
    }
    return Value(std::move(s));
  });
  e.register_function("to_lower", {P::Char}, [](CallContext&, Span a) -> Result<Value> {
    std::string s = to_lower_full(piece(a[0]));
    if (scalar_count(s) == 1) {
      std::size_t at = 0;
      return Value::character(next_scalar(s, at));
    }
    return Value(std::move(s));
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
        return Value::boolean(a[0].as_text().find(piece(a[1])) != std::string::npos);
      });
  e.register_function("starts_with", {P::Text, P::TextOrChar},
                      [](CallContext&, Span a) -> Result<Value> {
                        return Value::boolean(a[0].as_text().starts_with(piece(a[1])));
                      });
  e.register_function("ends_with", {P::Text, P::TextOrChar},
                      [](CallContext&, Span a) -> Result<Value> {
                        return Value::boolean(a[0].as_text().ends_with(piece(a[1])));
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
        std::int64_t n = std::max<std::int64_t>(a[1].as_int(), 0);
        const std::string& t = a[0].as_text();
        return update_text(a[0], t.substr(0, scalar_offset(t, static_cast<std::size_t>(n))));
      },
      true);
  e.register_function(
      "replace", {P::Text, P::TextOrChar, P::TextOrChar},
      [](CallContext&, Span a) -> Result<Value> {
        const std::string& t = a[0].as_text();
        std::string find = piece(a[1]), with = piece(a[2]);
        if (find.empty()) return update_text(a[0], t);
        std::string out;
        std::size_t from = 0;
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
        std::string find = piece(a[1]);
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
    if (i < 0) i += static_cast<std::int64_t>(scalar_count(t));
    if (i < 0) return Value();
    std::size_t at = scalar_offset(t, static_cast<std::size_t>(i));
    if (at >= t.size()) return Value();
    return Value::character(next_scalar(t, at));
  });
  e.register_function(
      "reverse", {P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        const std::string& t = a[0].as_text();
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
    if (n <= 0 || t.empty()) return Value("");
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
    std::int64_t r = a[1].as_int();
    return parse_int(a[0].as_text(), r < 0 || r > 36 ? 0 : static_cast<int>(r));
  });
  e.register_function("parse_float", {P::Text},
                      [](CallContext&, Span a) { return parse_float(a[0].as_text()); });
}

void register_numbers(ScriptEngine& e) {
  e.register_function("abs", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    if (a[0].as_int() == INT64_MIN) return fail("integer overflow");
    return Value::integer(std::abs(a[0].as_int()));
  });
  e.register_function("abs", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::fabs(a[0].as_float()));
  });
  e.register_function("sign", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    double d = num(a[0]);
    return Value::integer(d > 0 ? 1 : d < 0 ? -1 : 0);
  });
  e.register_function("min", {P::Number, P::Number},
                      [](CallContext&, Span a) { return min_max(a, false); });
  e.register_function("max", {P::Number, P::Number},
                      [](CallContext&, Span a) { return min_max(a, true); });
  e.register_function("floor", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::floor(a[0].as_float()));
  });
  e.register_function("ceiling", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::ceil(a[0].as_float()));
  });
  e.register_function("round", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::round(a[0].as_float()));
  });
  e.register_function("int", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::trunc(a[0].as_float()));
  });
  e.register_function("fraction", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    double d = a[0].as_float();
    return Value::floating(d - std::trunc(d));
  });
  for (const char* same : {"floor", "ceiling", "round", "int"})
    e.register_function(same, {P::Int}, [](CallContext&, Span a) -> Result<Value> { return a[0]; });
  e.register_function("sqrt", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::sqrt(num(a[0])));
  });
  e.register_function("to_int", {P::Int},
                      [](CallContext&, Span a) -> Result<Value> { return a[0]; });
  e.register_function("to_int", {P::Float},
                      [](CallContext&, Span a) { return float_to_int(a[0].as_float()); });
  e.register_function("to_int", {P::Char}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(static_cast<std::int64_t>(a[0].as_char()));
  });
  e.register_function("to_int", {P::Bool}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(a[0].as_bool() ? 1 : 0);
  });
  e.register_function("to_float", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(num(a[0]));
  });
  e.register_function("to_hex", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    return Value(fmt::format("{:x}", static_cast<std::uint64_t>(a[0].as_int())));
  });
  e.register_function("is_odd", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].as_int() % 2 != 0);
  });
  e.register_function("is_even", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].as_int() % 2 == 0);
  });
  e.register_function("is_zero", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(num(a[0]) == 0);
  });
  e.register_function("range", {P::Int, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    return Value::range(RangeValue{a[0].as_int(), a[1].as_int(), 1, false});
  });
  e.register_function("range", {P::Int, P::Int, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    if (a[2].as_int() == 0) return fail("a range step cannot be zero");
    return Value::range(RangeValue{a[0].as_int(), a[1].as_int(), a[2].as_int(), false});
  });
}

void register_arrays(ScriptEngine& e) {
  e.register_function("len", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(static_cast<std::int64_t>(a[0].items().size()));
  });
  e.register_function("is_empty", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].items().empty());
  });
  e.register_function("get", {P::Array, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    const auto& items = a[0].items();
    std::int64_t i = a[1].as_int(), n = static_cast<std::int64_t>(items.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Value();
    return items[static_cast<std::size_t>(i)];
  });
  e.register_function(
      "push", {P::Array, P::Any},
      [](CallContext&, Span a) -> Result<Value> {
        if (a[0].items().size() >= kMaxArrayLength) return fail("array too long");
        int d = a[1].depth();
        a[0].items_mut().push_back(std::move(a[1]));
        grow_depth(a[0], d);
        return Value();
      },
      true);
  e.register_function(
      "pop", {P::Array},
      [](CallContext&, Span a) -> Result<Value> {
        if (a[0].items().empty()) return Value();
        auto& items = a[0].items_mut();
        Value last = std::move(items.back());
        items.pop_back();
        return last;
      },
      true);
  e.register_function(
      "insert", {P::Array, P::Int, P::Any},
      [](CallContext&, Span a) -> Result<Value> {
        if (a[0].items().size() >= kMaxArrayLength) return fail("array too long");
        std::size_t at = clamp_index(a[1].as_int(), a[0].items().size());
        int d = a[2].depth();
        auto& items = a[0].items_mut();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(a[2]));
        grow_depth(a[0], d);
        return Value();
      },
      true);
  e.register_function(
      "remove", {P::Array, P::Int},
      [](CallContext&, Span a) -> Result<Value> {
        std::int64_t i = a[1].as_int(), n = static_cast<std::int64_t>(a[0].items().size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) return Value();
        auto& items = a[0].items_mut();
        Value v = std::move(items[static_cast<std::size_t>(i)]);
        items.erase(items.begin() + i);
        return v;
      },
      true);
  e.register_function("contains", {P::Array, P::Any},
                      [](CallContext& ctx, Span a) -> Result<Value> {
                        for (const Value& v : a[0].items()) {
                          auto eq = ctx.equal(v, a[1]);
                          if (!eq) return fail(eq.error());
                          if (*eq) return Value::boolean(true);
                        }
                        return Value::boolean(false);
                      });
  e.register_function("index_of", {P::Array, P::Any},
                      [](CallContext& ctx, Span a) -> Result<Value> {
                        const auto& items = a[0].items();
                        for (std::size_t i = 0; i < items.size(); ++i) {
                          auto eq = ctx.equal(items[i], a[1]);
                          if (!eq) return fail(eq.error());
                          if (*eq) return Value::integer(static_cast<std::int64_t>(i));
                        }
                        return Value::integer(-1);
                      });
  e.register_function(
      "reverse", {P::Array},
      [](CallContext&, Span a) -> Result<Value> {
        auto& items = a[0].items_mut();
        std::reverse(items.begin(), items.end());
        return a[0];
      },
      true);
  e.register_function(
      "sort", {P::Array},
      [](CallContext& ctx, Span a) -> Result<Value> {
        const auto& items = a[0].items();
        for (std::size_t i = 1; i < items.size(); ++i)
          if (!compare_values(items[0], items[i]))
            return fail("only numbers, texts, chars or bools of one kind can be sorted");
        std::size_t n = items.size(), log = 1;
        while ((std::size_t{1} << log) < n) ++log;
        if (auto c = ctx.charge(n * log); !c) return fail(c.error());
        auto& m = a[0].items_mut();
        std::stable_sort(m.begin(), m.end(), [](const Value& x, const Value& y) {
          auto c = compare_values(x, y);
          return c && *c < 0;
        });
        return a[0];
      },
      true);
  e.register_function(
      "dedup", {P::Array},
      [](CallContext& ctx, Span a) -> Result<Value> {
        std::vector<Value> kept;
        for (const Value& v : a[0].items()) {
          if (!kept.empty()) {
            auto eq = ctx.equal(kept.back(), v);
            if (!eq) return fail(eq.error());
            if (*eq) continue;
          }
          kept.push_back(v);
        }
        a[0] = Value::array(std::move(kept));
        return a[0];
      },
      true);
  e.register_function("filter", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    std::vector<Value> kept;
    const Value list = a[0];
    std::int64_t i = 0;
    for (const Value& v : list.items()) {
      bool keep = false;
      if (auto r = call_predicate(ctx, a[1], v, i++, keep); !r) return r;
      if (keep) kept.push_back(v);
    }
    return Value::array(std::move(kept));
  });
  e.register_function("map", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    std::vector<Value> out;
    const Value list = a[0];
    for (const Value& v : list.items()) {
      Value arg = v;
      auto r = ctx.call(a[1], std::span(&arg, 1));
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return Value::array(std::move(out));
  });
  e.register_function("reduce", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    const Value list = a[0];
    Value acc;
    bool first = true;
    for (const Value& v : list.items()) {
      if (first) {
        acc = v;
        first = false;
        continue;
      }
      Value args[2] = {std::move(acc), v};
      auto r = ctx.call(a[1], std::span(args, 2));
      if (!r) return r;
      acc = std::move(*r);
    }
    return acc;
  });
  e.register_function("reduce", {P::Array, P::Fn, P::Any},
                      [](CallContext& ctx, Span a) -> Result<Value> {
                        const Value list = a[0];
                        Value acc = a[2];
                        for (const Value& v : list.items()) {
                          Value args[2] = {std::move(acc), v};
                          auto r = ctx.call(a[1], std::span(args, 2));
                          if (!r) return r;
                          acc = std::move(*r);
                        }
                        return acc;
                      });
  e.register_function("some", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    const Value list = a[0];
    std::int64_t i = 0;
    for (const Value& v : list.items()) {
      bool hit = false;
      if (auto r = call_predicate(ctx, a[1], v, i++, hit); !r) return r;
      if (hit) return Value::boolean(true);
    }
    return Value::boolean(false);
  });
  e.register_function("all", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    const Value list = a[0];
    std::int64_t i = 0;
    for (const Value& v : list.items()) {
      bool hit = false;
      if (auto r = call_predicate(ctx, a[1], v, i++, hit); !r) return r;
      if (!hit) return Value::boolean(false);
    }
    return Value::boolean(true);
  });
  e.register_function("join", {P::Array, P::TextOrChar}, [](CallContext&, Span a) -> Result<Value> {
    std::string sep = piece(a[1]), out;
    bool first = true;
    for (const Value& v : a[0].items()) {
      if (!first) out += sep;
      first = false;
      if (!append_display(out, v, kMaxTextBytes)) return fail("text too long");
    }
    return Value(std::move(out));
  });
  e.register_function("join", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    std::string out;
    for (const Value& v : a[0].items())
      if (!append_display(out, v, kMaxTextBytes)) return fail("text too long");
    return Value(std::move(out));
  });
}

void register_maps(ScriptEngine& e) {
  e.register_function("len", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(static_cast<std::int64_t>(a[0].entries().size()));
  });
  e.register_function("is_empty", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].entries().empty());
  });
  e.register_function("keys", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    std::vector<Value> keys;
    for (const auto& [k, v] : a[0].entries()) keys.emplace_back(k);
    return Value::array(std::move(keys));
  });
  e.register_function("values", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    std::vector<Value> values;
    for (const auto& [k, v] : a[0].entries()) values.push_back(v);
    return Value::array(std::move(values));
  });
  e.register_function("contains", {P::Map, P::Text}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].entries().contains(a[1].as_text()));
  });
  e.register_function("get", {P::Map, P::Text}, [](CallContext&, Span a) -> Result<Value> {
    auto it = a[0].entries().find(a[1].as_text());
    if (it == a[0].entries().end()) return Value();
    return it->second;
  });
  e.register_function(
      "set", {P::Map, P::Text, P::Any},
      [](CallContext&, Span a) -> Result<Value> {
        if (a[0].entries().size() >= kMaxArrayLength && !a[0].entries().contains(a[1].as_text()))
          return fail("map too large");
        int d = a[2].depth();
        a[0].entries_mut().insert_or_assign(a[1].as_text(), std::move(a[2]));
        grow_depth(a[0], d);
        return Value();
      },
      true);
  e.register_function(
      "remove", {P::Map, P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        if (!a[0].entries().contains(a[1].as_text())) return Value();
        auto& m = a[0].entries_mut();
        auto it = m.find(a[1].as_text());
        Value v = std::move(it->second);
        m.erase(it);
        return v;
      },
      true);
}

void register_other(ScriptEngine& e) {
  e.register_function("type_of", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    return Value(kind_name(a[0].kind()));
  });
  e.register_function("is_def_var", {P::Text}, [](CallContext& ctx, Span a) -> Result<Value> {
    return Value::boolean(ctx.has_variable(a[0].as_text()));
  });
  e.register_function("is_def_fn", {P::Text}, [](CallContext& ctx, Span a) -> Result<Value> {
    return Value::boolean(ctx.has_function(a[0].as_text(), -1));
  });
  e.register_function(
      "is_def_fn", {P::Text, P::Int}, [](CallContext& ctx, Span a) -> Result<Value> {
        std::int64_t n = a[1].as_int();
        if (n < 0 || n > 1000) return Value::boolean(false);
        return Value::boolean(ctx.has_function(a[0].as_text(), static_cast<int>(n)));
      });
  e.register_function("print", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    std::string line;
    if (!append_display(line, a[0], kMaxTextBytes)) return fail("text too long");
    line.push_back('\n');
    platform::write_standard_output(line);
    return Value();
  });
  e.register_function("debug", {P::Any}, [](CallContext& ctx, Span a) -> Result<Value> {
    std::string line = "[" + ctx.position() + "] ";
    if (!append_debug(line, a[0], kMaxTextBytes)) return fail("text too long");
    line.push_back('\n');
    platform::write_standard_output(line);
    return Value();
  });
  e.register_function("timestamp", {}, [](CallContext&, Span) -> Result<Value> {
    return Value::timestamp(std::chrono::steady_clock::now());
  });
  e.register_function("elapsed", {P::Timestamp}, [](CallContext&, Span a) -> Result<Value> {
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - a[0].as_timestamp();
    return Value::floating(d.count());
  });
  e.register_function("Fn", {P::Text}, [](CallContext&, Span a) -> Result<Value> {
    const std::string& name = a[0].as_text();
    bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
      ok = ok &&
           ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) return fail(fmt::format("'{}' is not a function name", name.substr(0, 64)));
    auto fn = std::make_shared<FnData>();
    fn->name = name;
    return Value::from(std::shared_ptr<const FnData>(std::move(fn)));
  });
}

}  // namespace

void register_standard_functions(ScriptEngine& e) {
  register_text(e);
  register_numbers(e);
  register_arrays(e);
  register_maps(e);
  register_other(e);
}

}  // namespace reelwright::format
