// How every catalogue search picks its match among the entries it got back.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace reelwright::metadata {

// Candidates below this similarity to the query never win; a score exactly
// at the bound takes part.
inline constexpr double kMatchThreshold = 0.35;

// The index of the winner among `texts` (the candidates' scored texts in
// response order): each is scored with similarity_score(query, text); the
// first one at or above the threshold leads, and a later one replaces it only
// with a strictly higher score, so equal best scores go to the earliest.
// None when every candidate is below the bound or there is none. Pure.
[[nodiscard]] std::optional<std::size_t> best_candidate(std::string_view query,
                                                        std::span<const std::string_view> texts);

// best_candidate over `entries`, each scored by the text `text_of(entry)`.
template <typename Entry, typename TextOf>
[[nodiscard]] std::optional<std::size_t> best_candidate_by(std::string_view query,
                                                           const std::vector<Entry>& entries,
                                                           TextOf text_of) {
  static_assert(std::is_lvalue_reference_v<std::invoke_result_t<TextOf, const Entry&>>,
                "text_of must return a reference into the entry, not a temporary");
  std::vector<std::string_view> texts;
  texts.reserve(entries.size());
  for (const Entry& e : entries) texts.push_back(text_of(e));
  return best_candidate(query, texts);
}

}  // namespace reelwright::metadata
