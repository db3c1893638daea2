#include "core/common/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reelwright::unicode {
namespace {

// The code points next_code_point reads from `bytes`, kInvalid for each
// ill-formed unit.
std::vector<char32_t> decoded(std::string_view bytes) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < bytes.size();) out.push_back(next_code_point(bytes, at));
  return out;
}

TEST(Utf8, EachMaximalIllFormedSubsequenceIsOneUnit) {
  const std::string r = "\xEF\xBF\xBD";
  constexpr char32_t x = kInvalid;
  struct Case {
    std::string bytes;
    std::string text;  // utf8_lossy's
    std::vector<char32_t> code_points;
  };
  const Case cases[] = {
      {"plain", "plain", {'p', 'l', 'a', 'i', 'n'}},
      {"caf\xC3\xA9", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
      {"\xE2\x9C\x93", "\xE2\x9C\x93", {0x2713}},
      {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC", {0x1F3AC}},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"a\xFF"
       "b",
       "a" + r + "b",
       {'a', x, 'b'}},
      // A truncated sequence is one unit, and the byte that broke it starts over.
      {"\xE2\x82"
       "A",
       r + "A",
       {x, 'A'}},
      {"end\xF0\x9F", "end" + r, {'e', 'n', 'd', x}},
      {"\xF0\x9F\x8E", r, {x}},
      // Overlong, surrogate and beyond-range lead pairs break at the second byte.
      {"\xC0\xAF", r + r, {x, x}},
      {"\xE0\x80\x80", r + r + r, {x, x, x}},
      {"\xED\xA0\x80", r + r + r, {x, x, x}},
      {"\xF4\x90\x80\x80", r + r + r + r, {x, x, x, x}},
      {"\x80\x80", r + r, {x, x}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
    EXPECT_EQ(decoded(c.bytes), c.code_points) << c.bytes;
  }
  // The ASCII runs are skipped a word and 32 bytes at a time: a bad byte at
  // every place around those strides is still found.
  for (std::size_t at = 0; at < 70; ++at) {
    std::string long_name(70, 'a');
    long_name[at] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(long_name)) << at;
    long_name[at] = 'b';
    EXPECT_TRUE(is_valid_utf8(long_name)) << at;
  }
}

TEST(Utf8, WritesCodePointsAndReplacesNonCharacters) {
  std::string out;
  for (char32_t c : {char32_t{'a'}, char32_t{0xE9}, char32_t{0x2713}, char32_t{0x1F3AC},
                     char32_t{0xD800}, char32_t{0x110000}})
    append_utf8(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\x8E\xAC\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WhiteSpace, TrimsTheWhiteSpacePropertyAtBothEnds) {
  EXPECT_EQ(trim_white_space(" \t a b \n"), "a b");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xC2\xA0"), "x");  // ideographic space, no-break space
  EXPECT_EQ(trim_white_space("\xFFx"), "\xFFx");              // an invalid byte is no space
  EXPECT_EQ(trim_white_space(" \xE2\x80\x83 "), "");
}

}  // namespace
}  // namespace reelwright::unicode
