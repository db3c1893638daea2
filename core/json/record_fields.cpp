/*
 * Reads JSON objects from a pull reader straight into places the caller owns. A caller lists
 * fields, each a key with a value reader such as `into` makes; `object` walks the members in
 * document order and runs the matching field's reader on the value. The first failure ends the
 * walk and is passed up, and places filled before it keep their new values.
 */
#include "core/json/record_fields.h"

#include <charconv>
#include <iterator>

namespace reelwright::json::records {
namespace {

// An integer literal as the listed types take it: no fraction, no exponent,
// and not "-0", which parses as zero but is no integer of any listed type.
template <typename Int>
Status integer(json::Reader& reader, Int& out) {
  auto n = reader.number();
  if (!n) return std::unexpected(n.error());
  if (!n->integer || n->literal == "-0") return fail("expected an integer");
  const char* end = n->literal.data() + n->literal.size();
  // A value beyond the type is reported here, such as 2147483648 for a 32-bit place; from_chars
  // takes no minus sign for an unsigned type, so "-5" fails there too.
  auto [stop, ec] = std::from_chars(n->literal.data(), end, out);
  if (ec != std::errc() || stop != end) return fail("integer out of range");
  return {};
}

// Null leaves an optional place empty; anything else is read by `read`.
template <typename T>
Status nullable(json::Reader& reader, std::optional<T>& out, Status (*read)(json::Reader&, T&)) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == json::Kind::Null) {
    out.reset();
    // Peeking leaves the null unread, so it must be consumed to move the reader on.
    return reader.null();
  }
  // Read into a local first, so a failed read leaves the caller's place as it was.
  T value{};
  if (auto ok = read(reader, value); !ok) return ok;
  out = std::move(value);
  return {};
}

Status text(json::Reader& reader, std::string& out) {
  auto t = reader.string();
  if (!t) return std::unexpected(t.error());
  out = std::move(*t);
  return {};
}

Status i32(json::Reader& reader, std::int32_t& out) { return integer(reader, out); }

}  // namespace

Status object(json::Reader& reader, std::initializer_list<Field> fields) {
  if (auto ok = reader.begin_object(); !ok) return ok;
  // No record lists more keys than this.
  bool seen[16] = {};
  if (fields.size() > std::size(seen)) return fail("too many fields");
  std::string key;
  for (;;) {
    auto more = reader.next_member(key);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    std::size_t i = 0;
    const Field* field = nullptr;
    for (const Field& f : fields) {
      if (f.key == key) {
        field = &f;
        break;
      }
      ++i;
    }
    // With a match, `i` is the field's index in both the list and `seen`; without one it equals
    // the list's size and must not index `seen`.
    if (field == nullptr) {
      if (auto ok = reader.skip(); !ok) return ok;
      continue;
    }
    if (seen[i]) return fail("duplicate key \"" + key + "\"");
    // Marked by key and not by value, so a null satisfies a required field whose reader accepts
    // null.
    seen[i] = true;
    if (auto ok = field->read(reader); !ok) return ok;
  }
  std::size_t i = 0;
  for (const Field& f : fields) {
    if (f.required && !seen[i]) return fail("missing key \"" + std::string(f.key) + "\"");
    ++i;
  }
  return {};
}

// The returned reader holds a reference, so `out` must outlive it.
ValueReader into(std::string& out) {
  return [&out](json::Reader& reader) { return text(reader, out); };
}

ValueReader into(std::optional<std::string>& out) {
  return [&out](json::Reader& reader) { return nullable(reader, out, text); };
}

ValueReader into(std::uint64_t& out) {
  return [&out](json::Reader& reader) { return integer(reader, out); };
}

ValueReader into(std::int64_t& out) {
  return [&out](json::Reader& reader) { return integer(reader, out); };
}

ValueReader into(std::int32_t& out) {
  return [&out](json::Reader& reader) { return i32(reader, out); };
}

ValueReader into(std::optional<std::int32_t>& out) {
  return [&out](json::Reader& reader) { return nullable(reader, out, i32); };
}

ValueReader into(bool& out) {
  return [&out](json::Reader& reader) -> Status {
    auto b = reader.boolean();
    if (!b) return std::unexpected(b.error());
    out = *b;
    return {};
  };
}

}  // namespace reelwright::json::records
