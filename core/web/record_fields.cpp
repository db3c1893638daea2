/*
 * Reads single members of a parsed JSON object into C++ types and reports each problem as a failed
 * Result with a short message. Key lookups go through `member`, which settles object type and
 * duplicates; the value then goes to a reader for its type. The required, optional and defaulted
 * forms differ only in what they do between those two steps with an absent or null member.
 */
#include "core/web/record_fields.h"

#include <limits>

namespace reelwright::web::records {
namespace {

// "-0" parses as zero, but it is not an integer literal of any listed type.
bool plain_integer(const json::Value& v) {
  // The literal's text is compared because an integer zero no longer shows its minus sign.
  return v.is_number() && v.integer_literal && v.text != "-0";
}

// The member `key`, never nullptr: absent is a failure.
Result<const json::Value*> present(const json::Value& object, std::string_view key) {
  // A null member passes this check; it is the type reader called next that rejects it.
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr) return fail("missing key \"" + std::string(key) + "\"");
  return *m;
}

}  // namespace

Result<json::Value> parse_body(std::string_view body) { return json::parse(body); }

Status expect_object(const json::Value& v) {
  if (!v.is_object()) return fail("expected an object");
  return {};
}

Result<const json::Value*> member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return fail("expected an object");
  // Counted before the lookup, since `find_first` alone would hide a second occurrence. With no
  // occurrence the result is a successful nullptr, which callers must test before dereferencing.
  const std::size_t n = object.count(key);
  if (n > 1) return fail("duplicate key \"" + std::string(key) + "\"");
  return object.find_first(key);
}

Result<std::string> text(const json::Value& v) {
  if (!v.is_string()) return fail("expected a string");
  return v.text;
}

// How the number is written is checked before its size, so the two faults give different messages.
Result<std::uint64_t> u64(const json::Value& v) {
  if (!plain_integer(v)) return fail("expected an integer");
  auto n = v.as_uint64();
  if (!n) return fail("integer out of range");
  return *n;
}

Result<std::int64_t> i64(const json::Value& v) {
  if (!plain_integer(v)) return fail("expected an integer");
  auto n = v.as_int64();
  if (!n) return fail("integer out of range");
  return *n;
}

// Reads at 64 bits first, so 2147483648 arrives intact and fails the range check instead of
// wrapping in the cast.
Result<std::int32_t> i32(const json::Value& v) {
  Result<std::int64_t> n = i64(v);
  if (!n) return std::unexpected(n.error());
  if (*n < std::numeric_limits<std::int32_t>::min() ||
      *n > std::numeric_limits<std::int32_t>::max())
    return fail("integer out of range");
  return static_cast<std::int32_t>(*n);
}

Result<std::string> required_text(const json::Value& object, std::string_view key) {
  auto v = present(object, key);
  if (!v) return std::unexpected(v.error());
  // The first star unwraps the Result, the second the pointer, which `present` guarantees is not
  // null.
  return text(**v);
}

Result<std::uint64_t> required_u64(const json::Value& object, std::string_view key) {
  auto v = present(object, key);
  if (!v) return std::unexpected(v.error());
  return u64(**v);
}

Result<std::int64_t> required_i64(const json::Value& object, std::string_view key) {
  auto v = present(object, key);
  if (!v) return std::unexpected(v.error());
  return i64(**v);
}

Result<std::int32_t> required_i32(const json::Value& object, std::string_view key) {
  auto v = present(object, key);
  if (!v) return std::unexpected(v.error());
  return i32(**v);
}

Result<std::optional<std::string>> optional_text(const json::Value& object, std::string_view key) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  // Only absent and null become none; a value of the wrong type still fails below.
  if (*m == nullptr || (*m)->is_null()) return std::optional<std::string>();
  auto t = text(**m);
  if (!t) return std::unexpected(t.error());
  return std::optional<std::string>(std::move(*t));
}

Result<std::optional<std::int32_t>> optional_i32(const json::Value& object, std::string_view key) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr || (*m)->is_null()) return std::optional<std::int32_t>();
  auto n = i32(**m);
  if (!n) return std::unexpected(n.error());
  return std::optional<std::int32_t>(*n);
}

Result<std::string> defaulted_text(const json::Value& object, std::string_view key) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  // There is no null test here on purpose of the rule: a null goes on to `text` and fails there as
  // not being a string.
  if (*m == nullptr) return std::string();
  return text(**m);
}

}  // namespace reelwright::web::records
