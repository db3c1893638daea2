/*
 * Runs the lookup steps on hand-built records and compares whole results with ==, so a wrong
 * field, a lost entry or a changed order fails. No request is sent and no JSON is read.
 */
#include "core/web/lookup_steps.h"

#include <gtest/gtest.h>

namespace reelwright::web {
namespace {

TEST(OmdbEpisodeNumber, ReadsSignedDecimalsOnly) {
  // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
  // Length alone does not decide: the long run of zeros before 12 keeps the magnitude at 0, while
  // the run of nines passes the limit at its tenth digit.
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> number;
  } cases[] = {
      {"7", 7},
      {"07", 7},
      {"+7", 7},
      {"-1", -1},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"00000000000000000000012", 12},
      {"7a", std::nullopt},
      {"", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-7", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"N/A", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_omdb_episode_number(c.text), c.number) << c.text;
}

TEST(EpisodeRecords, OmdbDropsUnnumberedEntriesAndParsesDates) {
  // The fields are title, episode and released. "N/A" as the episode drops the entry, but as the
  // date it only leaves the date unset, and so does an empty text.
  omdb::SeasonResponse season{{
      {"Pilot", "1", "20 Jan 2008"},
      {"Bonus", "N/A", "21 Jan 2008"},
      {"Two", "02", "N/A"},
      {"Three", "3", ""},
  }};
  const std::vector<EpisodeRecord> expected = {
      {1, "Pilot", "2008-01-20"}, {2, "Two", std::nullopt}, {3, "Three", std::nullopt}};
  EXPECT_EQ(omdb_episode_records(std::move(season)), expected);
}

TEST(EpisodeRecords, TmdbKeepsEveryEntryAndTheLow32Bits) {
  // 4294967297 is 2^32 + 1, so its low half is 1; 4294967295 has all of its low 32 bits set, which
  // reads as -1.
  tmdb::SeasonResponse season{{
      {4294967297, "Wrapped", ""},
      {4294967295, "Minus one", std::nullopt},
      {-5, "Negative", "2001-02-03"},
      {2, "Two", "2010-01-01"},
  }};
  const std::vector<EpisodeRecord> expected = {{1, "Wrapped", ""},  // empty date stays empty
                                               {-1, "Minus one", std::nullopt},
                                               {-5, "Negative", "2001-02-03"},
                                               {2, "Two", "2010-01-01"}};
  EXPECT_EQ(tmdb_episode_records(std::move(season)), expected);
}

TEST(EpisodeRecords, TvmazeKeepsTheNumberedEntriesOfTheSeason) {
  // An entry lists season, number, name and air date. Season -1 matches when asked for, which
  // shows that the season is compared for equality with no range check.
  const struct {
    tvmaze::EpisodeResult entry;
    std::int32_t season;
    std::optional<EpisodeRecord> record;
  } cases[] = {
      {{1, 1, "S1E1", "2010-01-01"}, 1, EpisodeRecord{1, "S1E1", "2010-01-01"}},
      {{2, 1, "S2E1", "2011-01-01"}, 1, std::nullopt},
      {{1, std::nullopt, "Special", "2010-06-01"}, 1, std::nullopt},
      {{1, 2, "S1E2", std::nullopt}, 1, EpisodeRecord{2, "S1E2", std::nullopt}},
      {{-1, 3, "Odd season", ""}, -1, EpisodeRecord{3, "Odd season", ""}},
      {{-1, 3, "Odd season", ""}, 7, std::nullopt},
  };
  // The table is const, so each call moves from its own copy and the name is still there for the
  // failure text.
  for (const auto& c : cases)
    EXPECT_EQ(tvmaze_episode_record(c.entry, c.season), c.record)
        << c.entry.name << " " << c.season;
}

TEST(OmdbCandidates, OnePerHitInOrder) {
  // A hit holds the title first and a candidate the id first, hence the swapped pairs. The spaces
  // around the second title must survive.
  EXPECT_EQ(omdb_hits_to_candidates({{"Lost", "tt1"}, {" Lost ", "tt2"}}),
            (std::vector<OmdbCandidate>{{"tt1", "Lost"}, {"tt2", " Lost "}}));
  EXPECT_TRUE(omdb_hits_to_candidates({}).empty());
}

}  // namespace
}  // namespace reelwright::web
