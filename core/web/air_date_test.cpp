/*
 * Checks the date reader against tables of accepted and refused texts. The accepted table also
 * fixes how unusual but valid numbers are written, such as leading zeros, a plus sign or the
 * largest 32-bit value.
 */
#include "core/web/air_date.h"

#include <gtest/gtest.h>

namespace reelwright::web {
namespace {

TEST(ParseAirDate, AcceptedForms) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"20 Jan 2008", "2008-01-20"},
      {"5 sep 99", "0099-09-05"},
      {"  1   DEC   1999 ", "1999-12-01"},
      {"+3 Mar 2001", "2001-03-03"},
      {"31 Feb 2021", "2021-02-31"},  // no range check
      {"0 Jan 0", "0000-01-00"},
      {"123 Mar 12345", "12345-03-123"},  // wider numbers written whole
      {"007 mAy 0002021", "2021-05-07"},
      {"4294967295 Oct 4294967295", "4294967295-10-4294967295"},
      {"1\tJun\n2010", "2010-06-01"},
      {"1\u00A0Jul\u30002010\u2028", "2010-07-01"},  // Unicode white space separates too
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_air_date(c.in), std::optional<std::string>(c.out)) << c.in;
}

// The texts fail at different steps: "20 Jan" at the word count, "20 Sept 2008" at the month, and
// "4294967296 Jan 2008" one past the largest number allowed.
TEST(ParseAirDate, RefusedForms) {
  const std::string_view cases[] = {
      "",
      "   ",
      "N/A",
      "n/a",
      "N/a",
      "20 January 2008",
      "20 Sept 2008",
      "Jan 20 2008",
      "20-Jan-2008",
      "20 Jan 2008 (USA)",
      "-3 Mar 2001",
      "3 Mar 20.01",
      "2008-01-20",
      "20 Jan",
      "+ Jan 2008",
      "4294967296 Jan 2008",
      "1 Jan 4294967296",
      "1 J\u00E1n 2008",
      "\u0661 Jan 2008",  // only ASCII digits count
  };
  // The failing text is printed, since the loop goes on after a mismatch.
  for (std::string_view c : cases) EXPECT_EQ(parse_air_date(c), std::nullopt) << c;
}

}  // namespace
}  // namespace reelwright::web
