// Strict field readers shared by the catalogue response records: a listed key
// twice, a null where none is allowed, a fraction or out-of-range number where
// an integer is due, or one bad list element makes the whole answer unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"
#include "core/json/json.h"

namespace reelwright::web::records {

// The body parsed as one JSON value (white space may follow it).
[[nodiscard]] Result<json::Value> parse_body(std::string_view body);

// Fails unless `v` is an object.
[[nodiscard]] Status expect_object(const json::Value& v);

// The member `key`: nullptr when absent, a failure when it occurs twice.
[[nodiscard]] Result<const json::Value*> member(const json::Value& object, std::string_view key);

[[nodiscard]] Result<std::string> text(const json::Value& v);
[[nodiscard]] Result<std::uint64_t> u64(const json::Value& v);
[[nodiscard]] Result<std::int64_t> i64(const json::Value& v);
[[nodiscard]] Result<std::int32_t> i32(const json::Value& v);

// Required: absent or null is a failure.
[[nodiscard]] Result<std::string> required_text(const json::Value& object, std::string_view key);
[[nodiscard]] Result<std::uint64_t> required_u64(const json::Value& object, std::string_view key);
[[nodiscard]] Result<std::int64_t> required_i64(const json::Value& object, std::string_view key);
[[nodiscard]] Result<std::int32_t> required_i32(const json::Value& object, std::string_view key);
// Optional: absent or null read as none.
[[nodiscard]] Result<std::optional<std::string>> optional_text(const json::Value& object,
                                                               std::string_view key);
[[nodiscard]] Result<std::optional<std::int32_t>> optional_i32(const json::Value& object,
                                                               std::string_view key);
// Defaulted: absent reads as the empty text; null is a failure.
[[nodiscard]] Result<std::string> defaulted_text(const json::Value& object, std::string_view key);

template <typename T>
using ElementReader = Result<T> (*)(const json::Value&);

// A JSON array read element by element; one failure fails the list.
template <typename T>
[[nodiscard]] Result<std::vector<T>> list(const json::Value& v, ElementReader<T> read) {
  if (!v.is_array()) return fail("expected an array");
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const json::Value& item : v.items) {
    Result<T> r = read(item);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// A list under `key`: absent reads as empty; null is a failure.
template <typename T>
[[nodiscard]] Result<std::vector<T>> defaulted_list(const json::Value& object, std::string_view key,
                                                    ElementReader<T> read) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr) return std::vector<T>{};
  return list(**m, read);
}

}  // namespace reelwright::web::records
