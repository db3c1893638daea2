/*
 * Pins the three steps of title comparison one by one: the normalised text, the pair counts and
 * the final score. The expected scores are written as fractions where that shows the pair counts
 * behind them.
 */
#include "core/similarity/similarity.h"

#include <gtest/gtest.h>

namespace reelwright::similarity {
namespace {

TEST(NormalizeTitle, KnownAnswers) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"The Office (2005)", "the office"},
      {"Title (2010) (US)", "title 2010 us"},  // only the last "(" is examined
      {"Title (2010) Extended", "title extended"},
      {"  Star.Wars!  ", "star wars"},
      {"Title (201x)", "title 201x"},
      {"Title (20100)", "title 20100"},
      {"(2010)", ""},
      {"\u0130stanbul", "i\u0307stanbul"},               // full mapping: one letter, two characters
      {"\u00C9T\u00C9 \u00BD", "\u00E9t\u00E9 \u00BD"},  // "½" is numeric
      {"!!!", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_title(c.in), c.out) << c.in;
}

TEST(BigramCounts, CountsPairsAsAMultiset) {
  // Overlapping pairs count separately, so three equal letters give the same pair twice.
  EXPECT_EQ(bigram_counts("aaa"), (BigramCounts{{{U'a', U'a'}, 2}}));
  EXPECT_EQ(bigram_counts("a"), (BigramCounts{{{U'a', U'\0'}, 1}}));
  // One pair, although "é" takes two bytes in UTF-8: the counting is by code point.
  EXPECT_EQ(bigram_counts("\u00E9t"), (BigramCounts{{{U'\u00E9', U't'}, 1}}));
  EXPECT_TRUE(bigram_counts("").empty());
}

// "The Office (US)" keeps its suffix because "US" is not a year: 12 pairs against 9, 9 in common,
// so 18 / 21. "Léon" and "leon" share only "on" out of 3 pairs each, so 2 / 6.
TEST(SimilarityScore, KnownAnswers) {
  struct Case {
    std::string_view a, b;
    double score;
  } cases[] = {
      {"The Office (2005)", "The Office", 1.0},
      {"Star Wars", "Star.Wars!", 1.0},
      {"Breaking Bad", "breaking bad (2008)", 1.0},
      {"The Office (US)", "The Office", 18.0 / 21.0},
      {"Title (2010) (US)", "Title", 0.5},
      {"Title (2010) Extended", "Title Extended", 1.0},
      {"Dark", "Darkness", 0.6},
      {"House of Cards", "House", 8.0 / 17.0},
      {"Alien 3", "Alien3", 8.0 / 11.0},
      {"aa", "aaa", 2.0 / 3.0},
      {"a", "ab", 0.0},
      {"", "x", 0.0},
      {"!!!", "???", 1.0},
      {"x", "x ", 1.0},
      {"L\u00E9on", "leon", 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(similarity_score(c.a, c.b), c.score) << c.a << " / " << c.b;
    // The swapped call must give the same score, since the measure is symmetric.
    EXPECT_DOUBLE_EQ(similarity_score(c.b, c.a), c.score) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace reelwright::similarity
