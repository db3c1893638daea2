#include "application/shell/delivery_arguments.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <memory>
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

// Bytes appended to `out`, which holds the form from `base` on: what comes
// before (a piece's key and text) may lie elsewhere.
struct Form {
  std::string& out;
  std::size_t base = 0;
  std::size_t size() const { return base + out.size(); }
};

std::size_t offset_width(std::size_t body, std::size_t offsets) {
  for (std::size_t width : {1u, 2u, 4u})
    if (body + offsets * width <= (std::size_t{1} << (8 * width)) - 1) return width;
  return 8;
}

void put_offset(Form& form, std::size_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) form.out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void pad_to_8(Form& form, std::size_t start) {
  while ((form.size() - start) % 8 != 0) form.out += '\0';
}

// Ends the entry that begins at `start` with its key of `key_size` bytes
// (NUL included) and its value's string already written.
void end_entry(Form& form, std::size_t start, std::size_t key_size) {
  form.out += '\0';  // the string's own NUL
  form.out += '\0';  // between the variant's value and its type
  form.out += 's';
  put_offset(form, key_size, offset_width(form.size() - start, 1));
}

// After the first entry, which ends at `first_end`: the second entry, its
// key `key` (NUL included) and its string `value`, then the array's framing.
void end_dictionary(Form& form, std::size_t first_end, std::string_view key,
                    std::string_view value) {
  pad_to_8(form, 0);
  const std::size_t second = form.size();
  form.out += key;
  pad_to_8(form, second);
  form.out += value;
  end_entry(form, second, key.size());
  const std::size_t second_end = form.size();

  const std::size_t width = offset_width(second_end, 2);
  put_offset(form, first_end, width);
  put_offset(form, second_end, width);
}

// A piece's form is its key, padded to 8 bytes, its text, then this tail.
constexpr std::string_view kTextKey{"text\0\0\0\0", 8};

std::string piece_tail(std::uint64_t id, std::size_t text_size) {
  constexpr std::string_view kId{"id\0", 3};
  char digits[24];
  const auto digits_end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  std::string tail;
  Form form{tail, kTextKey.size() + text_size};
  end_entry(form, 0, 5);  // "text" and its NUL
  end_dictionary(form, form.size(), kId, std::string_view(digits, digits_end - digits));
  return tail;
}

// The dictionary in `size` bytes at `data`, which `owner` keeps: freed
// with it.
template <typename Owner>
GVariant* dictionary_of(const char* data, std::size_t size, Owner* owner) {
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<Owner*>(p); }, owner);
  // Trusted: the form is written to the rule above (the tests hold it to
  // GLib's own), and validating it would read the megabytes once more.
  GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE("a{sv}"), bytes, TRUE);
  g_bytes_unref(bytes);
  return variant;
}

}  // namespace

GVariant* delivery_arguments(AnswerDelivery delivery) {
  constexpr std::string_view kAnswers{"answers\0", 8};  // already 8 bytes: no padding
  constexpr std::string_view kIndex{"index\0", 6};
  auto* out = new std::string(std::move(delivery.answers));
  out->insert(0, kAnswers);
  Form form{*out};
  end_entry(form, 0, kAnswers.size());
  end_dictionary(form, form.size(), kIndex, delivery.index);
  return dictionary_of(out->data(), out->size(), out);
}

void frame_pieces(std::string& text, std::uint64_t id, std::vector<TextSpan>& pieces) {
  std::vector<std::string> tails;
  tails.reserve(pieces.size());
  std::vector<std::size_t> starts;
  starts.reserve(pieces.size());
  // The first form starts where its elements, past its key and bracket, land
  // no further left than they stood (an object's, after its first members,
  // start well inside the text): then every text moves right, below.
  constexpr std::size_t kLead = kTextKey.size() + 1;
  const std::size_t first = pieces.empty() ? 0 : pieces.front().offset;
  std::size_t total = first > kLead ? (first - kLead + 7) / 8 * 8 : 0;
  for (const TextSpan& piece : pieces) {
    starts.push_back(total);
    tails.push_back(piece_tail(id, piece.size + 2));
    total += (kTextKey.size() + piece.size + 2 + tails.back().size() + 7) / 8 * 8;
  }
  // Every form starts past where its text stood (a key and framing a piece
  // are more than the comma between two), so the texts move right: from the
  // last one back, each lands where no text still to move lies.
  text.resize(std::max(total, text.size()));
  char* data = text.data();
  for (std::size_t k = pieces.size(); k-- > 0;) {
    char* form = data + starts[k];
    char* elements = form + kTextKey.size() + 1;
    std::memmove(elements, data + pieces[k].offset, pieces[k].size);
    std::memcpy(form, kTextKey.data(), kTextKey.size());
    elements[-1] = '[';
    elements[pieces[k].size] = ']';
    std::memcpy(elements + pieces[k].size + 1, tails[k].data(), tails[k].size());
    pieces[k] = {starts[k], kTextKey.size() + pieces[k].size + 2 + tails[k].size()};
  }
  text.resize(total);
}

GVariant* piece_arguments(AnswerPiece piece) {
  auto* owner = new std::shared_ptr<const std::string>(std::move(piece.buffer));
  return dictionary_of((*owner)->data() + piece.offset, piece.size, owner);
}

}  // namespace reelwright::shell
