#include "core/matching/guess.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace reelwright::matching {

void PrintTo(const ReleaseInfo& info, std::ostream* os) {
  for (const auto& field :
       {info.resolution, info.source, info.videoCodec, info.audioCodec, info.group})
    *os << (field ? "'" + *field + "' " : std::string("none "));
}
void PrintTo(const EpisodeGuess& g, std::ostream* os) {
  *os << "'" << g.seriesName << "' " << g.season << " " << g.episode;
}
void PrintTo(const MovieGuess& g, std::ostream* os) {
  *os << "'" << g.title << "' " << (g.year ? std::to_string(*g.year) : "none");
}

namespace {

using Opt = std::optional<std::string>;

TEST(CleanTitle, DotsUnderscoresAndEnds) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"The.Office.-.", "The Office"},
      {"Show - Part.Two", "Show - Part Two"},
      {"  -Show__Name-  ", "Show Name"},
      {"A\u3000\u00A0B", "A B"},  // non-ASCII white space collapses too
      {"-.-", ""},
      {"", ""},
      {"--A.-.B--", "A - B"},  // inner dashes kept, with the spaces around them
      {"a\x1C"
       "b\tc",
       "a\x1C"
       "b c"},  // a control character that is no white space is kept
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title(c.in), c.out) << c.in;
}

TEST(ParseEpisodeNumbers, KnownAnswers) {
  struct Case {
    std::string_view name;
    std::string series;
    int season, episode;
  } cases[] = {
      {"Show.Name.S01E02.720p.mkv", "Show Name", 1, 2},
      {"Show Name - Season 2 Episode 10.mkv", "Show Name", 2, 10},
      {"Show 1x02.avi", "Show", 1, 2},
      {"S01E02.mkv", "", 1, 2},
      {"Show_S01E02.mkv", "Show", 1, 2},
      {"Show.s01.e02.mkv", "Show", 1, 2},
      // SxxEyy is tried before NxNN even though NxNN matches further left.
      {"2x05 Show S03E04.mkv", "2x05 Show", 3, 4},
      {"Show season 2010 - episode 5.mkv", "Show", 2010, 5},
      // The long s folds to "s" under (?i).
      {"Show.\u017F01E02.mkv", "Show", 1, 2},
  };
  for (const auto& c : cases) {
    const auto guess = parse_episode_numbers(c.name);
    ASSERT_TRUE(guess.has_value()) << c.name;
    EXPECT_EQ(*guess, (EpisodeGuess{c.series, c.season, c.episode})) << c.name;
  }
}

TEST(ParseEpisodeNumbers, NoGuess) {
  for (std::string_view name : {
           "Show.S01E02E03.mkv",  // episode digits must end at a word boundary
           "Show 1X02.mkv",       // the NxNN x is lower case only
           "Show_720p_x264.mkv", "Plain Movie.mkv",
           "Show Season\u180E2 Episode 3.mkv",  // U+180E is not white space
       })
    EXPECT_EQ(parse_episode_numbers(name), std::nullopt) << name;
}

TEST(ParseEpisodeNumbers, FirstMatchingPatternDecidesEvenWhenDigitsDoNotParse) {
  // Arabic-Indic digits satisfy \d but are no integer; the SxxEyy match later
  // in the name is not tried.
  EXPECT_EQ(parse_episode_numbers("Show Season \u0661 Episode 2 S01E05.mkv"), std::nullopt);
}

TEST(SplitTitleYear, KnownAnswers) {
  struct Case {
    std::string_view name;
    std::string title;
    std::optional<int> year;
  } cases[] = {
      {"The.Movie.2010.1080p.BluRay.x264-GRP.mkv", "The Movie", 2010},
      {"Movie.720p.2010.mkv", "Movie", std::nullopt},  // the tag comes first
      {"Movie (2010).mkv", "Movie", 2010},
      {"Blade Runner 2049 (2017).mkv", "Blade Runner", 2049},  // leftmost year
      {"Some Movie.mkv", "Some Movie mkv", std::nullopt},      // no cut: extension stays
      {"Movie [1999] {x}.mkv", "Movie", 1999},
      {"Movie (Director's Cut) 1999.mkv", "Movie (Director's Cut)", 1999},
      {"Movie_Name_1080p.mkv", "Movie Name", std::nullopt},
      // A year of non-ASCII digits still cuts but gives no year.
      {"Movie 19\u0661\u0662.mkv", "Movie", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto guess = split_title_year(c.name);
    ASSERT_TRUE(guess.has_value()) << c.name;
    EXPECT_EQ(*guess, (MovieGuess{c.title, c.year})) << c.name;
  }
}

TEST(SplitTitleYear, EmptyTitleGivesNone) {
  for (std::string_view name : {"2012.mkv", "(2012).mkv", "1080p.mkv", "", "..."})
    EXPECT_EQ(split_title_year(name), std::nullopt) << name;
}

TEST(ReleaseInfo, FullSceneName) {
  EXPECT_EQ(release_info("Show.S01E02.1080p.WEB-DL.DDP5.1.H.264-GRP.mkv"),
            (ReleaseInfo{"1080p", "WEB-DL", "H.264", "DDP5.1", "GRP"}));
}

TEST(ReleaseInfo, KnownAnswersPerField) {
  struct Case {
    std::string_view name;
    ReleaseInfo info;
  } cases[] = {
      {"Show.WEB-DL.mkv", {Opt(), "WEB-DL", Opt(), Opt(), "DL"}},
      {"Movie-2010.mkv", {Opt(), Opt(), Opt(), Opt(), "2010"}},
      {"a.blu-ray.mkv", {Opt(), "BluRay", Opt(), Opt(), "ray"}},
      {"a.Blu-Ray.mkv", {Opt(), "BluRay", Opt(), Opt(), "Ray"}},
      {"a.BLURAY.mkv", {Opt(), "BluRay", Opt(), Opt(), Opt()}},
      {"a.h265.mkv", {Opt(), Opt(), "H.265", Opt(), Opt()}},
      {"a.H.265.mkv", {Opt(), Opt(), "H.265", Opt(), Opt()}},
      {"a.X264.mkv", {Opt(), Opt(), "x264", Opt(), Opt()}},
      {"a.1080P.mkv", {"1080p", Opt(), Opt(), Opt(), Opt()}},
      {"a.1080i.xvid.mkv", {"1080i", Opt(), "XviD", Opt(), Opt()}},
      // Dots belong to a group, so the tail after the last "-" is one.
      {"a.DTS-HD.TrueHD.mkv", {Opt(), Opt(), Opt(), "DTS-HD", "HD.TrueHD"}},
      {"a.webrip.eac3.mkv", {Opt(), "WEBRip", Opt(), "EAC3", Opt()}},
      {"a.dvdscr.mkv", {Opt(), "DVDSCR", Opt(), Opt(), Opt()}},
      // The group is taken as it stands and must end the stem.
      {"Movie.x264-Grp.v2.mkv", {Opt(), Opt(), "x264", Opt(), "Grp.v2"}},
      {"a.x264-GRP-.mkv", {Opt(), Opt(), "x264", Opt(), Opt()}},
      // A source matched only through case folding keeps its own spelling.
      {"a.D\u017FR.mkv", {Opt(), "D\u017FR", Opt(), Opt(), Opt()}},
  };
  for (const auto& c : cases) {
    const auto info = release_info(c.name);
    ASSERT_TRUE(info.has_value()) << c.name;
    EXPECT_EQ(*info, c.info) << c.name;
  }
}

TEST(ReleaseInfo, NoTagGivesNone) {
  for (std::string_view name : {
           "Show_720p_x264.mkv",  // "_" is a word character here
           "Plain Movie.mkv",
           ".mkv",       // its own stem
           "a.mkv-GRP",  // the extension is never the group
           "",
       })
    EXPECT_EQ(release_info(name), std::nullopt) << name;
}

TEST(ReleaseInfo, StemEndsAtLastDotUnlessItIsTheFirstCharacter) {
  EXPECT_EQ(release_info(".x264")->videoCodec, "x264");
  EXPECT_EQ(release_info("a-GRP")->group, "GRP");
}

TEST(Boundaries, UnicodeWordClass) {
  // "²" is no word character, so 1080p stands at a boundary; a combining
  // mark and a zero-width joiner are word characters and glue it on.
  EXPECT_EQ(release_info("Movie.\u00B21080p.mkv")->resolution, "1080p");
  EXPECT_EQ(release_info("Movie.\u03011080p.mkv"), std::nullopt);
  EXPECT_EQ(release_info("Movie.\u200D1080p.mkv"), std::nullopt);
  EXPECT_EQ(release_info("Movie.\u00E91080p.mkv"), std::nullopt);
}

TEST(ReleaseInfo, GroupDollarIsTheVeryEnd) { EXPECT_EQ(release_info("Movie-GRP\n"), std::nullopt); }

TEST(Guesses, IllFormedUtf8IsReadWithReplacementCharacters) {
  EXPECT_EQ(parse_episode_numbers("Sh\xFFow.S01E02.mkv"), (EpisodeGuess{"Sh\uFFFDow", 1, 2}));
  EXPECT_EQ(split_title_year("\xC3(2010).mkv"), (MovieGuess{"\uFFFD", 2010}));
  EXPECT_EQ(release_info("\xE2\x82.1080p.mkv")->resolution, "1080p");
}

TEST(Guesses, NamesLongerThanAnyFileSystemAllows) {
  // Past the inline buffers: the underscore copy and the start bits grow.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "Word_";
  const std::string episode = name + "S01E02_1080p-GRP.mkv";
  EXPECT_EQ(parse_episode_numbers(episode)->season, 1);
  EXPECT_EQ(parse_episode_numbers(episode)->seriesName.size(), 60u * 5 - 1);
  EXPECT_EQ(split_title_year(name + "2010.mkv")->year, 2010);
  EXPECT_EQ(release_info(name + ".x264.1080p-GRP.mkv"),
            (ReleaseInfo{"1080p", Opt(), "x264", Opt(), "GRP"}));
}

TEST(FormatS00E00, PadsToTwoDigits) {
  EXPECT_EQ(format_s00e00({"", 1, 2}), "S01E02");
  EXPECT_EQ(format_s00e00({"", 2010, 5}), "S2010E05");
  EXPECT_EQ(format_s00e00({"", 12, 345}), "S12E345");
  EXPECT_EQ(format_s00e00({"", 0, 10}), "S00E10");
  EXPECT_EQ(format_s00e00({"", -3, 2147483647}), "S-3E2147483647");
}

TEST(Guesses, ConcurrentFirstUseGivesTheSameAnswers) {
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&ok, t] {
      for (int i = 0; i < 200; ++i)
        ok[t] += parse_episode_numbers("Show.S01E02.mkv") == EpisodeGuess{"Show", 1, 2} &&
                 release_info("a.1080p.mkv")->resolution == "1080p";
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 200);
}

}  // namespace
}  // namespace reelwright::matching
