/*
 * Turns parsed JSON values into typed arguments, or into a complaint saying what was found and
 * what was expected. describe_value words the found value, wrong_type builds the sentence around
 * it, and the readers return the value or that complaint; Args then adds the key and the command.
 * Enumerations and records are each accepted in two JSON forms. An Args only refers to the command
 * name and JSON root it was given, so both must outlive it.
 */
#include "application/commands/args.h"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "core/json/json_text.h"

namespace reelwright::commands {

namespace {

// compact_text supplies the surrounding quotes, so the caller adds none.
std::string quoted(const std::string& text) { return json::compact_text(text); }

}  // namespace

std::string describe_value(const json::Value& value) {
  switch (value.kind) {
    case json::Kind::Null:
      return "null";
    case json::Kind::Bool:
      return fmt::format("boolean `{}`", value.boolean ? "true" : "false");
    case json::Kind::Number:
      // Shows the literal's own text, not a converted number, so `2.0` stays `2.0` and an integer
      // too large for the wanted width appears in full.
      if (value.integer_literal) return fmt::format("integer `{}`", value.text);
      return fmt::format("floating point `{}`", value.text);
    case json::Kind::String:
      return fmt::format("string {}", quoted(value.text));
    case json::Kind::Array:
      return "sequence";
    case json::Kind::Object:
      return "map";
  }
  return "value";
}

std::string wrong_type(const json::Value& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

Result<std::string> read_text(const json::Value& value) {
  if (!value.is_string()) return fail(wrong_type(value, "a string"));
  return value.text;
}

Result<std::map<std::string, std::string>> read_text_map(const json::Value& value) {
  if (!value.is_object()) return fail(wrong_type(value, "a map"));
  std::map<std::string, std::string> out;
  for (const auto& m : value.members) {
    // One wrong value fails the whole map, and the complaint describes the value without its key.
    if (!m.second.is_string()) return fail(wrong_type(m.second, "a string"));
    // A repeated key: the last one stands, as everywhere in the arguments.
    out[m.first] = m.second.text;
  }
  return out;
}

Result<std::vector<std::string>> read_text_list(const json::Value& value) {
  return read_list<std::string>(value, read_text);
}

namespace {

// Integers: a literal without fraction or exponent, in range for the width.
template <typename T>
Result<T> read_integer(const json::Value& value, std::string_view width) {
  // A wrong kind of literal is an invalid type, a fitting kind out of range an invalid value: for
  // i32, 2.0 fails here and 2147483648 at the end.
  if (!value.is_number() || !value.integer_literal) return fail(wrong_type(value, width));
  if constexpr (std::is_signed_v<T>) {
    // Read at 64 bits and compared with the limits of T before the cast, so narrowing cannot
    // change the number.
    auto v = value.as_int64();
    if (v && *v >= std::numeric_limits<T>::min() && *v <= std::numeric_limits<T>::max())
      return static_cast<T>(*v);
  } else {
    auto v = value.as_uint64();
    if (v && *v <= std::numeric_limits<T>::max()) return static_cast<T>(*v);
  }
  return fail(fmt::format("invalid value: integer `{}`, expected {}", value.text, width));
}

}  // namespace

Result<std::int32_t> read_i32(const json::Value& value) {
  return read_integer<std::int32_t>(value, "i32");
}

Result<std::uint32_t> read_u32(const json::Value& value) {
  return read_integer<std::uint32_t>(value, "u32");
}

Result<std::uint64_t> read_u64(const json::Value& value) {
  return read_integer<std::uint64_t>(value, "u64");
}

Result<std::size_t> read_enum_index(const json::Value& value,
                                    std::span<const std::string_view> spellings) {
  auto pick = [&](const std::string& text) -> Result<std::size_t> {
    // The comparison is exact, so case and spaces count: "Move" does not match `move`.
    for (std::size_t i = 0; i < spellings.size(); ++i)
      if (spellings[i] == text) return i;
    std::string accepted;
    for (std::size_t i = 0; i < spellings.size(); ++i)
      accepted += fmt::format("{}`{}`", i ? ", " : "", spellings[i]);
    return fail(fmt::format("unknown variant `{}`, expected one of {}", text, accepted));
  };
  if (value.is_string()) return pick(value.text);
  if (value.is_object()) {
    if (value.members.size() != 1)
      return fail("invalid value: map, expected map with a single key");
    // The key is judged before its value, so an unknown spelling is reported even when the value
    // is not null either.
    auto index = pick(value.members[0].first);
    if (!index) return index;
    if (!value.members[0].second.is_null())
      return fail(wrong_type(value.members[0].second, "null"));
    return index;
  }
  return fail(wrong_type(value, "string or map"));
}

Status read_record(const json::Value& value, std::string_view record_name,
                   std::span<const FieldSpec> fields, const FieldReader& read_field) {
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Optional fields need an element too: two elements for three fields give "invalid length 2"
      // even if the third is optional.
      if (i >= value.items.size())
        return fail(fmt::format("invalid length {}, expected struct {} with {} elements", i,
                                record_name, fields.size()));
      // read_field is not called for this null, so the caller's field keeps the value it had.
      if (!fields[i].required && value.items[i].is_null()) continue;
      auto r = read_field(i, value.items[i]);
      if (!r) return r;
    }
    // Checked after the declared fields are read, so a wrong value among them is reported before
    // the surplus.
    if (value.items.size() > fields.size())
      return fail(
          fmt::format("invalid length {}, expected fewer elements in array", value.items.size()));
    return {};
  }
  if (!value.is_object()) return fail(wrong_type(value, fmt::format("struct {}", record_name)));

  // Last occurrence of a key wins; members are then examined in byte order.
  std::map<std::string_view, const json::Value*> members;
  // Holds views and pointers into `value`, which stays unchanged during this call.
  for (const auto& m : value.members) members[m.first] = &m.second;
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : members) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      // Marked before the value is read: a required field given null counts as present, and
      // read_field gets the null to judge.
      seen[i] = true;
      // An optional field given null is left without a value.
      if (!fields[i].required && member->is_null()) break;
      auto r = read_field(i, *member);
      if (!r) return r;
      break;
    }
  }
  // Goes by declared order, not key order, so with several fields missing the one declared first
  // is named.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].required && !seen[i])
      return fail(fmt::format("missing field `{}`", fields[i].key));
  return {};
}

const json::Value* Args::find(std::string_view key) const { return root_.find_last(key); }

// Starts like the text of invalid, so a missing key and a wrong value begin alike.
std::string Args::missing(std::string_view key) const {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                     command_, command_, key);
}

std::string Args::invalid(std::string_view key, std::string_view complaint) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, complaint);
}

}  // namespace reelwright::commands
