// Reading a command's arguments from the page's JSON, with the failure texts
// that name the key and the command.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"
#include "core/common/spelling.h"
#include "core/json/json.h"

namespace reelwright::commands {

// What a value is, as a complaint names it: "integer `3`", "string \"a\"",
// "null", "boolean `true`", "floating point `2.0`", "sequence", "map".
[[nodiscard]] std::string describe_value(const json::Value& value);
// "invalid type: {found}, expected {expected}".
[[nodiscard]] std::string wrong_type(const json::Value& value, std::string_view expected);

// Plain readers: the value or the complaint.
[[nodiscard]] Result<std::string> read_text(const json::Value& value);
[[nodiscard]] Result<std::map<std::string, std::string>> read_text_map(const json::Value& value);
[[nodiscard]] Result<std::vector<std::string>> read_text_list(const json::Value& value);
[[nodiscard]] Result<std::int32_t> read_i32(const json::Value& value);
[[nodiscard]] Result<std::uint32_t> read_u32(const json::Value& value);
[[nodiscard]] Result<std::uint64_t> read_u64(const json::Value& value);

// A list whose elements are read by `read` in order; the first failure is the list's.
template <typename T, typename Reader>
[[nodiscard]] Result<std::vector<T>> read_list(const json::Value& value, Reader read) {
  if (!value.is_array()) return fail(wrong_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.items.size());
  for (const auto& item : value.items) {
    auto r = read(item);
    if (!r) return fail(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// An enumeration: one spelling as a string, or a one-member object whose key
// is the spelling and whose value is null. Spellings in declared order.
[[nodiscard]] Result<std::size_t> read_enum_index(const json::Value& value,
                                                  std::span<const std::string_view> spellings);
template <typename E, std::size_t N>
[[nodiscard]] Result<E> read_enum(const json::Value& value, const Spelling<E> (&table)[N]) {
  std::string_view names[N];
  for (std::size_t i = 0; i < N; ++i) names[i] = table[i].text;
  auto index = read_enum_index(value, names);
  if (!index) return fail(index.error());
  return table[*index].value;
}

// An enumeration whose spellings another module reads from a string: the
// string form goes to `read_string`, and the one-member object form {"x": null}
// reads as its key, with the same complaints as read_enum.
template <typename Reader>
[[nodiscard]] auto read_enum_via(const json::Value& value, Reader read_string)
    -> decltype(read_string(value)) {
  if (value.is_string()) return read_string(value);
  if (!value.is_object()) return fail(wrong_type(value, "string or map"));
  if (value.members.size() != 1) return fail("invalid value: map, expected map with a single key");
  json::Value key;
  key.kind = json::Kind::String;
  key.text = value.members[0].first;
  auto read = read_string(key);
  if (read && !value.members[0].second.is_null())
    return fail(wrong_type(value.members[0].second, "null"));
  return read;
}

// A record read from an object (members examined in ascending key order,
// unknown keys skipped, then the first missing required field reported) or an
// array of its fields in declared order. `read_field(i, value)` reads field i;
// an optional field is given null in the array form when its element is null.
struct FieldSpec {
  std::string_view key;
  bool required = true;
};
using FieldReader = std::function<Status(std::size_t index, const json::Value& value)>;
[[nodiscard]] Status read_record(const json::Value& value, std::string_view record_name,
                                 std::span<const FieldSpec> fields, const FieldReader& read_field);

// The arguments of one call. Every argument is looked up by its key (the last
// member with that key); when the arguments are not an object every key is absent.
class Args {
 public:
  Args(std::string_view command, const json::Value& root) : command_(command), root_(root) {}

  // The value under `key`, or null when absent.
  const json::Value* find(std::string_view key) const;

  // Reads a required argument with `read`; failures carry key and command.
  template <typename Reader>
  auto required(std::string_view key, Reader read) const
      -> Result<typename std::invoke_result_t<Reader, const json::Value&>::value_type> {
    const json::Value* v = find(key);
    if (!v) return fail(missing(key));
    auto r = read(*v);
    if (!r) return fail(invalid(key, r.error()));
    return std::move(*r);
  }

  // An optional argument: absent and null are none.
  template <typename Reader>
  auto optional(std::string_view key, Reader read) const -> Result<
      std::optional<typename std::invoke_result_t<Reader, const json::Value&>::value_type>> {
    const json::Value* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    auto r = read(*v);
    if (!r) return fail(invalid(key, r.error()));
    return std::optional(std::move(*r));
  }

  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view complaint) const;

 private:
  std::string_view command_;
  const json::Value& root_;
};

}  // namespace reelwright::commands
