#include "application/shell/delivery_arguments.h"

#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace reelwright::shell {
namespace {

// GVariant's serialised form, for the one shape written here: an array of
// {sv} entries, each value a string. An entry is its key with its NUL,
// zeros up to 8-byte alignment, the variant (the string, its NUL, a NUL and
// the type "s") and the key's end as a framing offset; the array is its
// entries, each 8-byte aligned, then each entry's end as a framing offset.
// An offset's width is the smallest of 1, 2, 4 and 8 bytes that can address
// its whole container.

std::size_t offset_width(std::size_t body, std::size_t offsets) {
  for (std::size_t width : {1u, 2u, 4u})
    if (body + offsets * width <= (std::size_t{1} << (8 * width)) - 1) return width;
  return 8;
}

void put_offset(std::string& out, std::size_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void pad_to_8(std::string& out, std::size_t start) {
  while ((out.size() - start) % 8 != 0) out += '\0';
}

// Ends the entry that begins at `start` with its key of `key_size` bytes
// (NUL included) and its value's string already in `out`.
void end_entry(std::string& out, std::size_t start, std::size_t key_size) {
  out += '\0';  // the string's own NUL
  out += '\0';  // between the variant's value and its type
  out += 's';
  put_offset(out, key_size, offset_width(out.size() - start, 1));
}

// The dictionary that `out` is, owning it.
GVariant* dictionary_of(std::string* out) {
  GBytes* bytes = g_bytes_new_with_free_func(
      out->data(), out->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, out);
  // Trusted: the form is written to the rule above (the tests hold it to
  // GLib's own), and validating it would read the megabytes once more.
  GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE("a{sv}"), bytes, TRUE);
  g_bytes_unref(bytes);
  return variant;
}

// After the first entry, which ends at `first_end`: the second entry, its
// key `key` (NUL included) and its string `value`, then the array's framing.
void end_dictionary(std::string& out, std::size_t first_end, std::string_view key,
                    std::string_view value) {
  pad_to_8(out, 0);
  const std::size_t second = out.size();
  out += key;
  pad_to_8(out, second);
  out += value;
  end_entry(out, second, key.size());
  const std::size_t second_end = out.size();

  const std::size_t width = offset_width(second_end, 2);
  put_offset(out, first_end, width);
  put_offset(out, second_end, width);
}

}  // namespace

GVariant* delivery_arguments(AnswerDelivery delivery) {
  constexpr std::string_view kAnswers{"answers\0", 8};  // already 8 bytes: no padding
  constexpr std::string_view kIndex{"index\0", 6};
  auto* out = new std::string(std::move(delivery.answers));
  out->insert(0, kAnswers);
  end_entry(*out, 0, kAnswers.size());
  end_dictionary(*out, out->size(), kIndex, delivery.index);
  return dictionary_of(out);
}

std::string piece_arguments_form(std::uint64_t id, std::string_view elements) {
  constexpr std::string_view kText{"text\0", 5};
  constexpr std::string_view kId{"id\0", 3};
  char digits[24];
  const auto digits_end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  // The key, its padding, the text, and a few dozen bytes of framing and id.
  std::string out;
  out.reserve(8 + elements.size() + 64);
  out += kText;
  pad_to_8(out, 0);
  out += elements;
  end_entry(out, 0, kText.size());
  end_dictionary(out, out.size(), kId, std::string_view(digits, digits_end - digits));
  return out;
}

GVariant* piece_arguments(std::string form) {
  return dictionary_of(new std::string(std::move(form)));
}

}  // namespace reelwright::shell
