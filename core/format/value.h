// Script values of the naming engine, and their display and debug texts.
//
// Values have copy semantics. Arrays, maps, functions and modules are held
// behind shared pointers and copied on write, so passing them around costs
// nothing; a value only ever refers to values nested at most kMaxNesting deep,
// which keeps displaying, comparing and destroying them shallow.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace reelwright::format {

class Value;
struct Program;

struct ArrayData;
struct MapData;
struct FnData;
struct ModuleData;

struct RangeValue {
  std::int64_t start = 0;
  std::int64_t end = 0;  // exclusive unless `inclusive`
  std::int64_t step = 1;
  bool inclusive = false;
  bool operator==(const RangeValue&) const = default;
};

using Timestamp = std::chrono::steady_clock::time_point;

enum class Kind : std::uint8_t {
  Unit,
  Bool,
  Int,
  Float,
  Char,
  Text,
  Array,
  Map,
  Fn,
  Range,
  Timestamp,
  Module,
};

class Value {
 public:
  Value() = default;
  // Texts convert implicitly: bindings are filled with texts.
  Value(std::string text) : v_(std::move(text)) {}
  Value(std::string_view text) : v_(std::string(text)) {}
  Value(const char* text) : v_(std::string(text)) {}

  static Value boolean(bool b) { return Value(Tag{}, b); }
  static Value integer(std::int64_t i) { return Value(Tag{}, i); }
  static Value floating(double d) { return Value(Tag{}, d); }
  static Value character(char32_t c) { return Value(Tag{}, c); }
  static Value range(RangeValue r) { return Value(Tag{}, r); }
  static Value timestamp(Timestamp t) { return Value(Tag{}, t); }
  static Value array(std::vector<Value> items);
  static Value map(std::map<std::string, Value, std::less<>> entries);
  static Value from(std::shared_ptr<ArrayData> a) { return Value(Tag{}, std::move(a)); }
  static Value from(std::shared_ptr<MapData> m) { return Value(Tag{}, std::move(m)); }
  static Value from(std::shared_ptr<const FnData> f) { return Value(Tag{}, std::move(f)); }
  static Value from(std::shared_ptr<const ModuleData> m) { return Value(Tag{}, std::move(m)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is(Kind k) const { return kind() == k; }
  bool is_unit() const { return kind() == Kind::Unit; }

  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  char32_t as_char() const { return std::get<char32_t>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  std::string& as_text() { return std::get<std::string>(v_); }
  const RangeValue& as_range() const { return std::get<RangeValue>(v_); }
  Timestamp as_timestamp() const { return std::get<Timestamp>(v_); }
  const std::shared_ptr<ArrayData>& array_ptr() const {
    return std::get<std::shared_ptr<ArrayData>>(v_);
  }
  const std::shared_ptr<MapData>& map_ptr() const { return std::get<std::shared_ptr<MapData>>(v_); }
  const std::shared_ptr<const FnData>& fn_ptr() const {
    return std::get<std::shared_ptr<const FnData>>(v_);
  }
  const std::shared_ptr<const ModuleData>& module_ptr() const {
    return std::get<std::shared_ptr<const ModuleData>>(v_);
  }

  const std::vector<Value>& items() const;
  const std::map<std::string, Value, std::less<>>& entries() const;
  // Mutable access; unshares the array or map first when another value
  // refers to it too.
  std::vector<Value>& items_mut();
  std::map<std::string, Value, std::less<>>& entries_mut();

  // Elements an unsharing write would copy: the size of an array or map that
  // another value refers to as well, 0 otherwise.
  std::size_t copy_on_write_size() const;

  // How deep arrays, maps and closures nest inside this value (0 for a
  // scalar).
  int depth() const;

 private:
  struct Tag {};
  template <typename T>
  Value(Tag, T t) : v_(std::move(t)) {}

  std::variant<std::monostate, bool, std::int64_t, double, char32_t, std::string,
               std::shared_ptr<ArrayData>, std::shared_ptr<MapData>, std::shared_ptr<const FnData>,
               RangeValue, Timestamp, std::shared_ptr<const ModuleData>>
      v_;
};

struct ArrayData {
  std::vector<Value> items;
  int depth = 1;  // 1 + the deepest element's depth; may overstate after removals
};

struct MapData {
  std::map<std::string, Value, std::less<>> entries;
  int depth = 1;
};

// A function value: a named function (Fn("name")) or a closure of a script.
struct FnData {
  std::string name;                        // empty for a closure
  std::shared_ptr<const Program> program;  // closure: the script that holds its body
  std::uint32_t closure = 0;               // closure: index into program->closures
  std::vector<std::pair<std::string, Value>> captured;
  int depth = 1;
};

// An imported script: its functions and its top-level variables.
struct ModuleData {
  std::string path;
  std::shared_ptr<const Program> program;
  std::map<std::string, Value, std::less<>> variables;
  int depth = 1;
};

// Records that `container` (an array or map) now holds a value `child_depth`
// deep; anything else is left alone.
void grow_depth(Value& container, int child_depth);

// The name scripts see for a kind ("text", "int", ...), used by type_of and
// in error texts.
[[nodiscard]] std::string_view kind_name(Kind kind);

// Display text; false when it would pass `limit` bytes (the text is then
// incomplete).
[[nodiscard]] bool append_display(std::string& out, const Value& value, std::size_t limit);
[[nodiscard]] bool append_debug(std::string& out, const Value& value, std::size_t limit);

// The unbounded form for values known to be small (tests, errors).
[[nodiscard]] std::string display_text(const Value& value);

// The display form of a floating-point number: shortest round-trip digits,
// ".0" for whole numbers, exponent form beyond the display bounds.
void append_float(std::string& out, double d);

// Equality of values as scripts see it: numbers compare across integer and
// float, other kinds only with their own kind. Each element visited costs one
// unit of `budget`; when it runs out the answer is false and budget is 0.
[[nodiscard]] bool values_equal(const Value& a, const Value& b, std::uint64_t& budget);

// Ordering of numbers, texts (by scalar value), characters and booleans:
// <0, 0 or >0, or none for values that are not ordered against each other.
[[nodiscard]] std::optional<int> compare_values(const Value& a, const Value& b);

// The variables a scheme is rendered with: binding name to value, names
// compared exactly.
struct BindingHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NamingBindings = std::unordered_map<std::string, Value, BindingHash, std::equal_to<>>;

}  // namespace reelwright::format
