/*
 * Implements the script engine's value type: building and changing containers, turning values into
 * text, and comparing them. Arrays and maps live behind shared pointers and are copied only when
 * changed through items_mut or entries_mut while shared. Each container stores its nesting depth,
 * set on construction and raised by grow_depth, so reading it needs no walk. Display and debug
 * text both come from append_form, which calls itself through append_items and append_entries and
 * gives up once the output passes a byte limit.
 */
#include "core/format/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

// An empty array has depth 1, and an array holding it has depth 2. Only the direct items are read,
// since each already knows its own depth.
int depth_of_items(const std::vector<Value>& items) {
  int d = 0;
  for (const Value& v : items) d = std::max(d, v.depth());
  return d + 1;
}

void append_escaped(std::string& out, std::string_view text, char quote) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_scalar(text, at);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c == static_cast<char32_t>(quote)) {
          out.push_back('\\');
          out.push_back(quote);
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
}

bool append_form(std::string& out, const Value& value, std::size_t limit, bool debug);

bool append_items(std::string& out, const std::vector<Value>& items, std::size_t limit) {
  out.push_back('[');
  bool first = true;
  for (const Value& v : items) {
    if (!first) out += ", ";
    first = false;
    // Items take the debug form even when the array is being displayed, so the text in [1, "a"]
    // keeps its quotes and cannot be mistaken for a number or for two items.
    if (!append_form(out, v, limit, true)) return false;
    if (out.size() > limit) return false;
  }
  out.push_back(']');
  return out.size() <= limit;
}

bool append_entries(std::string& out, const std::map<std::string, Value, std::less<>>& entries,
                    std::size_t limit) {
  out += "#{";
  bool first = true;
  for (const auto& [key, v] : entries) {
    if (!first) out += ", ";
    first = false;
    out.push_back('"');
    append_escaped(out, key, '"');
    out += "\": ";
    if (!append_form(out, v, limit, true)) return false;
    if (out.size() > limit) return false;
  }
  out.push_back('}');
  return out.size() <= limit;
}

// The limit applies to the whole of out, including what it held before the call. A single piece is
// appended first and measured afterwards, so out may end up longer than the limit; on false its
// content is incomplete and should be dropped.
bool append_form(std::string& out, const Value& value, std::size_t limit, bool debug) {
  switch (value.kind()) {
    case Kind::Unit:
      // Unit displays as nothing, and only the debug form shows it.
      if (debug) out += "()";
      break;
    case Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      break;
    case Kind::Int:
      fmt::format_to(std::back_inserter(out), "{}", value.as_int());
      break;
    case Kind::Float:
      append_float(out, value.as_float());
      break;
    case Kind::Char:
      if (debug) {
        out.push_back('\'');
        std::string one;
        append_utf8(one, value.as_char());
        append_escaped(out, one, '\'');
        out.push_back('\'');
      } else {
        append_utf8(out, value.as_char());
      }
      break;
    case Kind::Text:
      if (debug) {
        out.push_back('"');
        append_escaped(out, value.as_text(), '"');
        out.push_back('"');
      } else {
        out += value.as_text();
      }
      break;
    case Kind::Array:
      return append_items(out, value.items(), limit);
    case Kind::Map:
      return append_entries(out, value.entries(), limit);
    case Kind::Fn: {
      const FnData& f = *value.fn_ptr();
      if (f.name.empty())
        out += "Fn(<closure>)";
      else
        fmt::format_to(std::back_inserter(out), "Fn({})", f.name);
      break;
    }
    case Kind::Range: {
      const RangeValue& r = value.as_range();
      // A step other than 1 needs the call form, as in range(0, 10, 2). With step 1 the operator
      // form is used, 0..5 or 0..=5.
      if (r.step != 1)
        fmt::format_to(std::back_inserter(out), "range({}, {}, {})", r.start, r.end, r.step);
      else
        fmt::format_to(std::back_inserter(out), "{}{}{}", r.start, r.inclusive ? "..=" : "..",
                       r.end);
      break;
    }
    case Kind::Timestamp:
      out += "<timestamp>";
      break;
    case Kind::Module:
      fmt::format_to(std::back_inserter(out), "<module {}>", value.module_ptr()->path);
      break;
  }
  return out.size() <= limit;
}

}  // namespace

Value Value::array(std::vector<Value> items) {
  auto data = std::make_shared<ArrayData>();
  // The depth must be read before the move on the next line leaves items without its content.
  data->depth = depth_of_items(items);
  data->items = std::move(items);
  return from(std::move(data));
}

Value Value::map(std::map<std::string, Value, std::less<>> entries) {
  auto data = std::make_shared<MapData>();
  int d = 0;
  for (const auto& [k, v] : entries) d = std::max(d, v.depth());
  data->depth = d + 1;
  data->entries = std::move(entries);
  return from(std::move(data));
}

const std::vector<Value>& Value::items() const { return array_ptr()->items; }

const std::map<std::string, Value, std::less<>>& Value::entries() const {
  return map_ptr()->entries;
}

std::vector<Value>& Value::items_mut() {
  auto& p = std::get<std::shared_ptr<ArrayData>>(v_);
  // Another holder shares this data, so it is copied before the caller may write, and the other
  // holder keeps the old content. The copy takes the stored depth along.
  if (p.use_count() > 1) p = std::make_shared<ArrayData>(*p);
  return p->items;
}

std::map<std::string, Value, std::less<>>& Value::entries_mut() {
  auto& p = std::get<std::shared_ptr<MapData>>(v_);
  if (p.use_count() > 1) p = std::make_shared<MapData>(*p);
  return p->entries;
}

// Tells how many elements the next items_mut or entries_mut would copy. Ask before calling them:
// afterwards the data is no longer shared and the answer is 0.
std::size_t Value::copy_on_write_size() const {
  if (is(Kind::Array) && array_ptr().use_count() > 1) return array_ptr()->items.size();
  if (is(Kind::Map) && map_ptr().use_count() > 1) return map_ptr()->entries.size();
  return 0;
}

int Value::depth() const {
  switch (kind()) {
    case Kind::Array:
      return array_ptr()->depth;
    case Kind::Map:
      return map_ptr()->depth;
    case Kind::Fn:
      return fn_ptr()->depth;
    case Kind::Module:
      return module_ptr()->depth;
    default:
      return 0;
  }
}

// Call this after putting a child into a container: a child of depth 2 raises an array of depth 1
// to 3. The depth never falls, so after a removal it is an upper bound. Only this container is
// updated, not those that hold it, and the write goes straight to the shared data without the copy
// items_mut makes.
void grow_depth(Value& container, int child_depth) {
  if (container.is(Kind::Array)) {
    int& d = container.array_ptr()->depth;
    d = std::max(d, child_depth + 1);
  } else if (container.is(Kind::Map)) {
    int& d = container.map_ptr()->depth;
    d = std::max(d, child_depth + 1);
  }
}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Unit:
      return "unit";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::Char:
      return "char";
    case Kind::Text:
      return "text";
    case Kind::Array:
      return "array";
    case Kind::Map:
      return "map";
    case Kind::Fn:
      return "fn";
    case Kind::Range:
      return "range";
    case Kind::Timestamp:
      return "timestamp";
    case Kind::Module:
      return "module";
  }
  return "unknown";
}

void append_float(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  // Catches negative zero too, so both print as "0.0". Without this, zero would fall under the
  // lower bound below and take the scientific form.
  if (d == 0) {
    out += "0.0";
    return;
  }
  char buf[64];
  const double magnitude = std::fabs(d);
  // Very large and very small magnitudes take the scientific form. This also keeps the fixed form
  // within buf: 1e300 written out would need 301 digits.
  if (magnitude > 9999999827968.0 || magnitude < 9.9999998245167e-14) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = s.find('e');
    out += s.substr(0, e + 1);
    std::string_view exp = s.substr(e + 1);
    // to_chars writes the exponent with a sign, so 1e20 arrives as "1e+20" and leaves as "1e20". A
    // minus sign is kept.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    if (!exp.empty() && exp.front() == '-') {
      out.push_back('-');
      exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    out += exp;
    return;
  }
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  out += s;
  // Whole numbers come out of to_chars without a point, so 25 becomes "25.0" and still reads as a
  // float.
  if (s.find('.') == std::string_view::npos) out += ".0";
}

bool append_display(std::string& out, const Value& value, std::size_t limit) {
  return append_form(out, value, limit, false);
}

bool append_debug(std::string& out, const Value& value, std::size_t limit) {
  return append_form(out, value, limit, true);
}

// With npos as the limit the size test cannot fail, so the result can be ignored.
std::string display_text(const Value& value) {
  std::string out;
  (void)append_display(out, value, std::string::npos);
  return out;
}

// The budget is shared by the whole recursion and pays for one pair of values per call: comparing
// [1, 2] with an equal array costs 3, one for the arrays and two for the items. Once it is spent
// the answer is false, so false with a budget of 0 may mean that the comparison stopped early and
// not that the values differ.
bool values_equal(const Value& a, const Value& b, std::uint64_t& budget) {
  if (budget == 0) return false;
  --budget;
  const Kind ka = a.kind(), kb = b.kind();
  if (ka != kb) {
    if (ka == Kind::Int && kb == Kind::Float)
      return static_cast<double>(a.as_int()) == b.as_float();
    if (ka == Kind::Float && kb == Kind::Int)
      return a.as_float() == static_cast<double>(b.as_int());
    return false;
  }
  switch (ka) {
    case Kind::Unit:
      return true;
    case Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Kind::Int:
      return a.as_int() == b.as_int();
    case Kind::Float:
      return a.as_float() == b.as_float();
    case Kind::Char:
      return a.as_char() == b.as_char();
    case Kind::Text:
      return a.as_text() == b.as_text();
    case Kind::Range:
      return a.as_range() == b.as_range();
    case Kind::Timestamp:
      return a.as_timestamp() == b.as_timestamp();
    case Kind::Fn: {
      const FnData &fa = *a.fn_ptr(), &fb = *b.fn_ptr();
      if (&fa == &fb) return true;
      // Named functions are equal when their names match. Closures have no name and equal only
      // themselves, which the pointer test above has settled.
      return !fa.name.empty() && fa.name == fb.name;
    }
    case Kind::Module:
      return a.module_ptr() == b.module_ptr();
    case Kind::Array: {
      const auto &x = a.items(), &y = b.items();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!values_equal(x[i], y[i], budget)) return false;
      return true;
    }
    case Kind::Map: {
      const auto &x = a.entries(), &y = b.entries();
      if (x.size() != y.size()) return false;
      // Both maps iterate in key order, so equal maps line up entry by entry. The size test above
      // keeps j from running past its end.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !values_equal(i->second, j->second, budget)) return false;
      return true;
    }
  }
  return false;
}

// Returns -1, 0 or 1, or nothing when the two have no order: a NaN on either side, kinds that
// differ other than int against float, or kinds such as arrays and maps.
std::optional<int> compare_values(const Value& a, const Value& b) {
  auto order = [](auto x, auto y) -> std::optional<int> {
    if (x < y) return -1;
    if (y < x) return 1;
    if (x == y) return 0;
    return std::nullopt;  // NaN
  };
  const Kind ka = a.kind(), kb = b.kind();
  // Two ints are compared as ints, because a double cannot hold every large one: 9007199254740993
  // would round to 9007199254740992 and seem equal to it.
  if (ka == Kind::Int && kb == Kind::Int) return order(a.as_int(), b.as_int());
  if ((ka == Kind::Int || ka == Kind::Float) && (kb == Kind::Int || kb == Kind::Float)) {
    double x = ka == Kind::Int ? static_cast<double>(a.as_int()) : a.as_float();
    double y = kb == Kind::Int ? static_cast<double>(b.as_int()) : b.as_float();
    return order(x, y);
  }
  if (ka != kb) return std::nullopt;
  switch (ka) {
    case Kind::Text: {
      // Compares bytes as unsigned values, which for valid UTF-8 is code point order: "Z" sorts
      // before "a", and "é" after "z".
      int c = a.as_text().compare(b.as_text());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Kind::Char:
      return order(a.as_char(), b.as_char());
    case Kind::Bool:
      return order(int(a.as_bool()), int(b.as_bool()));
    default:
      return std::nullopt;
  }
}

}  // namespace reelwright::format
