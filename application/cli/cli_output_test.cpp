#include "application/cli/cli_output.h"

#include <gtest/gtest.h>

namespace reelwright::cli {
namespace {

TEST(TerminalText, KeepsTextAndWritesOutWhatATerminalWouldActOn) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"Show - S01E02.mkv", "Show - S01E02.mkv"},
      {"S\xC3\xA9rie \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
       "S\xC3\xA9rie \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD \xC2\xA0", "\xEF\xBF\xBD \xC2\xA0"},  // U+FFFD and no-break space are text
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1B]0;t\x07\x1B[2J", "\\x1b]0;t\\x07\\x1b[2J"},
      {std::string_view("nul\0x", 5), "nul\\x00x"},
      {"del\x7F", "del\\x7f"},
      {"c1 \xC2\x85\xC2\x9B\xC2\x9F", "c1 \\xc2\\x85\\xc2\\x9b\\xc2\\x9f"},
      {"back\\slash", "back\\\\slash"},
      {"Clip\xFF.mkv", "Clip\\xff.mkv"},
      {"over\xC0\xAF", "over\\xc0\\xaf"},                  // overlong "/"
      {"sur\xED\xA0\x80", "sur\\xed\\xa0\\x80"},           // a surrogate
      {"cut\xE2\x9C", "cut\\xe2\\x9c"},                    // truncated sequence
      {"big\xF4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_text(c.in), c.out) << c.out;
}

TEST(TerminalText, FindsEachByteToWriteOutWhereverItStands) {
  // Plain runs are read eight bytes at a time: every position of a run and
  // each edge of the plain range must still be seen.
  struct Odd {
    std::string_view byte, shown;
  };
  const Odd odd[] = {{"\x1f", "\\x1f"}, {"\x7f", "\\x7f"}, {"\\", "\\\\"},
                     {"\xff", "\\xff"}, {"\x80", "\\x80"}, {std::string_view("\0", 1), "\\x00"}};
  const std::string plain = "Show Name 12 - S02E13 ~ !";  // both ends of the plain range
  for (const Odd& o : odd) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + std::string(o.byte) + plain.substr(at);
      EXPECT_EQ(terminal_text(in), plain.substr(0, at) + std::string(o.shown) + plain.substr(at))
          << o.shown << " at " << at;
    }
  }
}

}  // namespace
}  // namespace reelwright::cli
