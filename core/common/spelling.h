// Spelling tables: the one place where an enumeration's values get the texts
// that stores, answers, arguments and journals name them by. Each
// enumeration declares one table beside itself; every reader and writer
// goes through it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace reelwright {

template <typename E>
struct Spelling {
  std::string_view text;
  E value;
};

// The text of `value`; the first row's when the table does not list it.
template <typename E>
[[nodiscard]] constexpr std::string_view spelling_of(std::span<const Spelling<E>> table, E value) {
  for (const auto& row : table)
    if (row.value == value) return row.text;
  return table.front().text;
}

// The value spelled exactly `text` (letter case counts); none for any other text.
template <typename E>
[[nodiscard]] constexpr std::optional<E> spelled(std::span<const Spelling<E>> table,
                                                 std::string_view text) {
  for (const auto& row : table)
    if (row.text == text) return row.value;
  return std::nullopt;
}

}  // namespace reelwright
