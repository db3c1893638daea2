/*
 * Checks the fast pattern search against the plain PCRE2 scan, which serves as the oracle, so
 * hardly any expected match is written out by hand. Each result is turned into a short string, and
 * comparing two strings covers the whole match and both groups at once. The texts are joined at
 * random from tables of awkward pieces, by a generator with a fixed seed, then a few are searched
 * from several threads at once. The last test looks at the pattern rewriting itself, by searching
 * its output for substrings.
 */
#include "core/matching/patterns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace reelwright::matching {
namespace {

// Listed by hand, so a pattern added to the enum is compared by these tests only once it is added
// here too.
constexpr Pattern kAll[] = {Pattern::kSeasonWords, Pattern::kSxxEyy,      Pattern::kNxNN,
                            Pattern::kYear,        Pattern::kTitleCutoff, Pattern::kResolution,
                            Pattern::kSource,      Pattern::kVideoCodec,  Pattern::kAudioCodec,
                            Pattern::kReleaseGroup};

// A match at 0-6 with groups at 1-3 and 4-6 becomes "0-6 1-3 4-6". A group that took no part
// prints "unset", which keeps it apart from one that matched an empty range such as "3-3".
std::string describe(const std::optional<PatternMatch>& m) {
  if (!m) return "none";
  std::ostringstream out;
  out << m->whole.begin << "-" << m->whole.end;
  for (const auto& g : {m->group1, m->group2}) {
    if (g) {
      out << " " << g->begin << "-" << g->end;
    } else {
      out << " unset";
    }
  }
  return out.str();
}

// One SearchText serves all the patterns, so start positions found for an earlier pattern are
// reused by the later ones, and a fault in that sharing shows up as a difference. The reference
// gets the bare text and shares none of it.
void expect_same_as_reference(std::string_view text) {
  const SearchText search(text);
  for (const Pattern p : kAll)
    EXPECT_EQ(describe(find_pattern(p, search)), describe(find_pattern_reference(p, text)))
        << "pattern " << static_cast<int>(p) << " in '" << text << "'";
}

// Some literals are split after \x0B and \x1C because a hex escape takes in every hex digit that
// follows it: "\x0B4" would be read as one character, not as a vertical tab and a 4.
TEST(FindPattern, AgreesWithAPlainScan) {
  // Where the search skips ahead it must never skip a match: texts built from
  // pieces that sit on both sides of every shortcut (word glue, non-ASCII
  // letters, marks and digits, case folding, dashes at the end, and white
  // space or its look-alikes in texts searched by the ASCII forms).
  const std::vector<std::string> pieces = {"S01E02",
                                           "s1.e2",
                                           "\u017F01E02",
                                           "1x02",
                                           "12x345",
                                           "2010",
                                           "1999",
                                           "19\u0661\u0662",
                                           "1080p",
                                           "1080P",
                                           "WEB-DL",
                                           "web",
                                           "Blu-Ray",
                                           "h.264",
                                           "H265",
                                           "DDP5.1",
                                           "dts-hd",
                                           "Season 2 Episode 10",
                                           "season\u00A03 episode\u20284",
                                           "Season\t3 Episode\x0B"
                                           "4",
                                           "season\x1C"
                                           "5episode6",
                                           "-GRP",
                                           "-Grp.v2",
                                           "-",
                                           "_",
                                           ".",
                                           " ",
                                           "\u00E9",
                                           "\u0301",
                                           "\u200D",
                                           "\u00B2",
                                           "\u0661",
                                           "D\u017FR",
                                           "\u212Aa",
                                           "x",
                                           "e",
                                           "(",
                                           "\u3000"};
  // The fixed start value gives the same texts on every run, so a failure can be repeated.
  std::uint64_t state = 7;
  // The multiplication wraps modulo 2^64, which is well defined for unsigned integers. The shift
  // keeps the upper 31 bits, because the low bits of such a generator repeat after very short
  // cycles and the remainders taken below would show it.
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // One to six pieces, so this loop never yields an empty text; that case is in the fixed list
    // below.
    const std::size_t count = 1 + next() % 6;
    for (std::size_t k = 0; k < count; ++k) text += pieces[next() % pieces.size()];
    expect_same_as_reference(text);
  }
  for (std::string_view text : {"", "a", "S", "-", "x264-", "\u00E9S01E02", "_S01E02"})
    expect_same_as_reference(text);

  // ASCII texts, where the episode patterns are matched without PCRE2: runs
  // of digits and separators one longer and one shorter than each pattern
  // takes, a word character right after a match, and "episode" inside or
  // beyond the gap after the season's number.
  const std::vector<std::string> ascii = {"S",
                                          "s",
                                          "E",
                                          "e",
                                          "x",
                                          "X",
                                          "_",
                                          ".",
                                          "-",
                                          " ",
                                          "\t",
                                          "\x0B",
                                          "1",
                                          "12",
                                          "123",
                                          "1234",
                                          "12345",
                                          "S01E02",
                                          "s1e2",
                                          "S123E1",
                                          "S01E0012",
                                          "S01..-E02",
                                          "S01-_-.E02",
                                          "s01 e02",
                                          "S01E02a",
                                          "season",
                                          "SEASON ",
                                          "episode",
                                          "EPISODE",
                                          " - ",
                                          "Season 2 Episode 10",
                                          "season 12345 episode 1",
                                          "season 3 --- episode 4",
                                          "Season 3.-.-.Episode 4",
                                          "1x02",
                                          "12x345",
                                          "123x45",
                                          "1x2",
                                          "99x99_",
                                          "x264",
                                          "se"};
  // The generator carries on from where the first loop left it, so changing that loop's count or
  // its table changes these texts as well.
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    const std::size_t count = 1 + next() % 7;
    // Pieces join into longer runs: "S", "123", "E" and "1" in a row give "S123E1". Every entry is
    // ASCII, so any joined text is too.
    for (std::size_t k = 0; k < count; ++k) text += ascii[next() % ascii.size()];
    expect_same_as_reference(text);
  }
}

// The strings are shared between threads, which only read them, while each search object stays
// within one thread.
TEST(FindPattern, ThreadsSearchingAtOnceEachGetTheirOwnMatches) {
  // Each thread's scratch space is its own, and threads that end (as a
  // blocking pool's may) leave the others searching unharmed.
  const std::string texts[] = {"Show.S01E02.1080p.WEB-DL.DDP5.1.H.264-GRP",
                               "Film (2010) Blu-Ray x265-Other", "Series 3x07 720p"};
  // The second round starts new threads after all those of the first have ended.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> threads;
    // One counter per thread, written by that thread alone and read only after the joins, so no
    // lock is needed.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
      // The index is captured by value because the loop changes it while the threads run. The
      // references stay valid since the threads are joined before the round ends.
      threads.emplace_back([&, t] {
        // Threads 0, 3 and 6 take the first text, 1, 4 and 7 the second, 2 and 5 the third, so
        // equal and different texts are searched side by side.
        const std::string& text = texts[static_cast<std::size_t>(t) % std::size(texts)];
        for (int i = 0; i < 300; ++i) {
          // Built anew each time, so finding the start positions is repeated under load as well.
          const SearchText search(text);
          for (const Pattern p : kAll)
            if (describe(find_pattern(p, search)) != describe(find_pattern_reference(p, text)))
              ++wrong[static_cast<std::size_t>(t)];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0)) << "round " << round;
  }
}

TEST(ToPcre2Pattern, RewritesOnlyBoundariesAndWhiteSpace) {
  const std::string out = to_pcre2_pattern(R"(\bs\s\d\.)");
  EXPECT_EQ(out.find(R"(\b)"), std::string::npos);
  // The digit class and the escaped dot must come through unchanged, directly after the rewritten
  // white space.
  EXPECT_NE(out.find(R"(\p{White_Space}\d\.)"), std::string::npos);
  // Only the lookbehind for "no word character before" is checked, as a substring; the rest of the
  // boundary's form is left open.
  EXPECT_NE(out.find(R"((?<![\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}]))"),
            std::string::npos);
}

}  // namespace
}  // namespace reelwright::matching
