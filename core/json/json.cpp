/*
 * Turns a JSON text into a tree and answers lookups and number conversions on that tree. parse()
 * starts a pull reader, build() fills one node per value and calls itself for array elements and
 * object members, and finish() then rejects trailing text. The first failure ends the walk and the
 * partial tree is dropped. Numbers stay as their literal text until as_int64, as_uint64 or
 * as_double converts them, so parsing itself loses no digits.
 */
#include "core/json/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/json/json_reader.h"

namespace reelwright::json {

// Scans from the back, so for {"a":1,"a":2} this gives 2 where find_first gives 1. The pointer
// goes into `members` and is invalid once that vector grows.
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
  // from_chars reports overflow instead of wrapping: 9223372036854775808 gives none here but still
  // fits as_uint64. The end check demands that the whole literal was used.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> Value::as_uint64() const {
  if (kind != Kind::Number || !integer_literal || text.empty()) return std::nullopt;
  // from_chars takes no minus sign for an unsigned type, so negative zero is answered by hand;
  // other negatives are out of range.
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
  // A literal such as 1e999 overflows to infinity in strtod and is answered as none.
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

// Recursion is bounded by the reader's depth limit, 128 frames by default,
// far from any stack limit.
Status build(Reader& reader, Value& out) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  out.kind = *kind;
  switch (*kind) {
    case Kind::Null:
      return reader.null();
    case Kind::Bool: {
      auto b = reader.boolean();
      if (!b) return std::unexpected(b.error());
      out.boolean = *b;
      return {};
    }
    case Kind::Number: {
      auto n = reader.number();
      if (!n) return std::unexpected(n.error());
      out.integer_literal = n->integer;
      // Copies the digits out of the parsed text, so the tree does not depend on that text staying
      // alive.
      out.text.assign(n->literal);
      return {};
    }
    case Kind::String: {
      auto t = reader.string();
      if (!t) return std::unexpected(t.error());
      out.text = std::move(*t);
      return {};
    }
    case Kind::Array: {
      if (auto ok = reader.begin_array(); !ok) return ok;
      for (;;) {
        auto more = reader.next_item();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        out.items.emplace_back();
        // The reference to the new element stays valid during the recursion, because the nested
        // call grows the child's own vectors, not this one.
        if (auto ok = build(reader, out.items.back()); !ok) return ok;
      }
    }
    case Kind::Object: {
      if (auto ok = reader.begin_object(); !ok) return ok;
      std::string key;
      for (;;) {
        auto more = reader.next_member(key);
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        // Moving the key out is fine in a loop, since next_member clears it before filling it
        // again.
        out.members.emplace_back(std::move(key), Value{});
        if (auto ok = build(reader, out.members.back().second); !ok) return ok;
      }
    }
  }
  return {};
}

}  // namespace

Result<Value> parse(std::string_view text, ParseOptions options) {
  Reader reader(text, options.max_depth);
  Value v;
  if (auto ok = build(reader, v); !ok) return std::unexpected(ok.error());
  if (auto ok = reader.finish(); !ok) return std::unexpected(ok.error());
  return v;
}

}  // namespace reelwright::json
