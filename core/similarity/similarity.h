// How alike two titles are once case, punctuation and a year in parentheses
// are set aside; the catalogue lookups rank their candidates by it. Pure
// functions; any thread may call them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace reelwright::similarity {

// Ordered character pair -> how often it occurs.
using BigramCounts = std::map<std::pair<char32_t, char32_t>, std::uint32_t>;

// Lower-cased alphanumerics and single inner spaces, after removing the year
// group "(dddd)" that the last "(" may open.
[[nodiscard]] std::string normalize_title(std::string_view text);

// The pairs of neighbouring characters of a normalised title; a title of one
// character c gives (c, U+0000) once.
[[nodiscard]] BigramCounts bigram_counts(std::string_view normalized);

// The Sørensen–Dice coefficient of the two titles' bigrams, from 0 to 1; 1
// when both normalise to the same text. The order of the arguments does not
// matter.
[[nodiscard]] double similarity_score(std::string_view a, std::string_view b);

}  // namespace reelwright::similarity
