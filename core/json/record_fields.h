// Strict field readers shared by every reader of records (the catalogue and
// subtitle answers, the rename history), on the pull reader so that a text
// costs little more than the records it holds: a listed key twice, a null where none is allowed, a
// fraction or out-of-range number where an integer is due, or one bad list element makes the whole
// answer unreadable. Keys not listed are skipped, at any depth, but still checked.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/result.h"
#include "core/common/spelling.h"
#include "core/json/json_reader.h"
#include "core/platform/fresh_memory.h"

namespace reelwright::json::records {

// Reads one value of a listed key into its place.
using ValueReader = std::function<Status(json::Reader&)>;

struct Field {
  std::string_view key;
  bool required = false;  // absent is a failure
  ValueReader read;
};

[[nodiscard]] inline Field required(std::string_view key, ValueReader read) {
  return {key, true, std::move(read)};
}
// Absent leaves the place as it is (its default).
[[nodiscard]] inline Field optional(std::string_view key, ValueReader read) {
  return {key, false, std::move(read)};
}

// An object whose listed keys are read by their fields.
[[nodiscard]] Status object(json::Reader& reader, std::initializer_list<Field> fields);

// `out` once `object` has read its fields into it.
template <typename T>
[[nodiscard]] Result<T> record(json::Reader& reader, T& out, std::initializer_list<Field> fields) {
  if (auto ok = object(reader, fields); !ok) return std::unexpected(ok.error());
  return std::move(out);
}

// Readers of one value into `out`: a string, an integer of the type's range,
// a boolean; null is a failure, except for an optional place, which null
// leaves empty.
[[nodiscard]] ValueReader into(std::string& out);
[[nodiscard]] ValueReader into(std::optional<std::string>& out);
[[nodiscard]] ValueReader into(std::uint64_t& out);
[[nodiscard]] ValueReader into(std::int64_t& out);
[[nodiscard]] ValueReader into(std::int32_t& out);
[[nodiscard]] ValueReader into(std::optional<std::int32_t>& out);
[[nodiscard]] ValueReader into(bool& out);

// A string that must be one of the spellings of `table`.
template <typename E>
[[nodiscard]] ValueReader into(E& out, std::span<const Spelling<E>> table) {
  return [&out, table](json::Reader& reader) -> Status {
    auto text = reader.string();
    if (!text) return std::unexpected(text.error());
    const auto value = spelled(table, *text);
    if (!value) return fail("unknown variant `" + *text + "`");
    out = *value;
    return {};
  };
}

template <typename T>
using ElementReader = Result<T> (*)(json::Reader&);

// A JSON array read element by element, each handed to `take` as it is
// read; one failure fails the list (the elements before it were handed on).
template <typename T, typename Take>
[[nodiscard]] Status each_element(json::Reader& reader, ElementReader<T> read, Take&& take) {
  if (auto ok = reader.begin_array(); !ok) return ok;
  for (;;) {
    auto more = reader.next_item();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    Result<T> item = read(reader);
    if (!item) return std::unexpected(item.error());
    take(std::move(*item));
  }
}

// A JSON array read element by element; one failure fails the list.
template <typename T>
[[nodiscard]] Status list(json::Reader& reader, std::vector<T>& out, ElementReader<T> read) {
  return each_element(reader, read, [&out](T&& item) { out.push_back(std::move(item)); });
}

template <typename T>
[[nodiscard]] ValueReader into(std::vector<T>& out, ElementReader<T> read) {
  return [&out, read](json::Reader& reader) { return list(reader, out, read); };
}

// One nested record, read by `read`.
template <typename T>
[[nodiscard]] ValueReader into_record(T& out, ElementReader<T> read) {
  return [&out, read](json::Reader& reader) -> Status {
    Result<T> value = read(reader);
    if (!value) return std::unexpected(value.error());
    out = std::move(*value);
    return {};
  };
}

// A whole answer body read as one value (white space may follow it).
template <typename T>
[[nodiscard]] Result<T> read_body(std::string_view body, ElementReader<T> read) {
  json::Reader reader(body);
  Result<T> value = read(reader);
  if (!value) return value;
  if (auto ok = reader.finish(); !ok) return std::unexpected(ok.error());
  return value;
}

// A whole answer body that is one JSON array of elements. `least_bytes`,
// when given, is the fewest bytes of the body one element can take: the list
// gets room for as many as the body could hold before any is read, so that a
// long list is never copied as it grows (held twice meanwhile). Room never
// written is never given memory.
template <typename T>
[[nodiscard]] Result<std::vector<T>> read_list_body(std::string_view body, ElementReader<T> read,
                                                    std::size_t least_bytes = 0) {
  json::Reader reader(body);
  std::vector<T> out;
  if (least_bytes > 0) out.reserve(body.size() / least_bytes + 1);
  if (auto ok = list(reader, out, read); !ok) return std::unexpected(ok.error());
  if (auto ok = reader.finish(); !ok) return std::unexpected(ok.error());
  return out;
}

// A whole answer body that is one JSON array, each element handed to `take`
// as it is read and none kept: a list of tens of MiB then costs only what
// the caller keeps of it. One failure fails the body, after the elements
// before it were handed on.
template <typename T, typename Take>
[[nodiscard]] Status read_each_list_element(std::string_view body, ElementReader<T> read,
                                            Take&& take) {
  json::Reader reader(body);
  if (auto ok = each_element(reader, read, std::forward<Take>(take)); !ok) return ok;
  return reader.finish();
}

// read_each_list_element over a body that is the caller's to spend: the
// memory of what has been read is handed back as the reading goes
// (platform::give_back_pages), so that the body and what is made of it are
// never both held whole. The body is unreadable afterwards, only to be
// dropped (a failure's text is the reader's, its line and column unsure).
template <typename T, typename Take>
[[nodiscard]] Status spend_each_list_element(std::string& body, ElementReader<T> read,
                                             Take&& take) {
  // A call per stretch read, not per element.
  constexpr std::size_t kStretch = std::size_t{1} << 20;
  json::Reader reader(body);
  std::size_t given = 0;
  auto ok = each_element(reader, read, [&](T&& item) {
    take(std::move(item));
    if (reader.offset() - given < kStretch) return;
    // From the start each time: the page that straddles the last end is
    // given back with the next stretch (pages already given back cost
    // nothing).
    platform::give_back_pages(body.data(), reader.offset());
    given = reader.offset();
  });
  if (!ok) return ok;
  return reader.finish();
}

}  // namespace reelwright::json::records
