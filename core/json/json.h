// A strict JSON reader for everything the program reads from outside:
// stores, service answers and command arguments.
//
// nlohmann's DOM cannot keep a repeated key, tell 1.0 from 1, or cap nesting
// depth, and the readers need all three; so documents are parsed here into a
// plain tree and each record reader walks it with its own rules. Writing still
// goes through nlohmann::ordered_json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/result.h"
#include "core/json/json_kind.h"

namespace reelwright::json {

struct Member;

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  // Number: true when the literal has neither a fraction nor an exponent.
  bool integer_literal = false;
  // String: the decoded text. Number: the literal exactly as written.
  std::string text;
  std::vector<Value> items;     // Array, in order
  std::vector<Member> members;  // Object, in document order, repeated keys kept

  bool is_null() const { return kind == Kind::Null; }
  bool is_number() const { return kind == Kind::Number; }
  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }

  // Object members: the last member with `key` (nullptr when none, or when
  // this is not an object), and how many members carry `key`.
  const Value* find_last(std::string_view key) const;
  const Value* find_first(std::string_view key) const;
  std::size_t count(std::string_view key) const;

  // Numbers: the value of an integer literal when it fits; none for a
  // fraction, an exponent, another kind, or out of range.
  std::optional<std::int64_t> as_int64() const;
  std::optional<std::uint64_t> as_uint64() const;
  // Any number as a double (none for other kinds or out of range).
  std::optional<double> as_double() const;

  // The JSON type's name as a complaint uses it: "null", "a boolean",
  // "an integer", "a floating-point number", "a string", "an array", "an object".
  std::string type_name() const;
};

struct Member {
  std::string first;  // the key
  Value second;
};

// Parses exactly one JSON value. White space around it may only be space,
// tab, line feed and carriage return; anything else after it, a byte-order
// mark, an empty text, invalid UTF-8, a lone surrogate escape or a control
// character inside a string is an error with a short description.
[[nodiscard]] Result<Value> parse(std::string_view text, ParseOptions options = {});

}  // namespace reelwright::json
