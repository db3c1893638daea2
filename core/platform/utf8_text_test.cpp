/*
 * Checks that valid text passes through unchanged and how many replacement marks each kind of
 * broken sequence yields.
 */
#include "core/platform/utf8_text.h"

#include <gtest/gtest.h>

namespace reelwright::platform {
namespace {

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubsequence) {
  // "\xE2\x9C" is a good start cut short and gives one mark; in "\xED\xA0\x80" the second byte is
  // already out of range, so each byte gets its own.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain.mkv", "plain.mkv"},
      {"S\xC3\xA9rie \xE2\x9C\x93", "S\xC3\xA9rie \xE2\x9C\x93"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"a\xE2\x9Cz", "a\xEF\xBF\xBDz"},                          // truncated three-byte sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"end\xF0\x9F", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace reelwright::platform
