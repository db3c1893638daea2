/*
 * Checks the tree parser: what values it builds, which number conversions succeed, which texts it
 * refuses and how deep they may nest. Each case parses a short text and inspects the returned
 * value, or only whether there is one.
 */
#include "core/json/json.h"

#include <gtest/gtest.h>

#include <string>

namespace reelwright::json {
namespace {

TEST(Json, ReadsTreeKeepingRepeatedKeysInOrder) {
  auto v = parse(R"( {"a": 1, "b": [true, null, "x\u00e9\ud83d\ude00"], "a": 2.5} )");
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(v->is_object());
  EXPECT_EQ(v->count("a"), 2u);
  EXPECT_EQ(v->find_first("a")->as_int64(), 1);
  // The last "a" is written 2.5, with a fraction, so only the double conversion gives a value.
  EXPECT_EQ(v->find_last("a")->as_int64(), std::nullopt);
  EXPECT_EQ(v->find_last("a")->as_double(), 2.5);
  const Value* b = v->find_last("b");
  ASSERT_EQ(b->items.size(), 3u);
  EXPECT_TRUE(b->items[0].boolean);
  EXPECT_TRUE(b->items[1].is_null());
  // The escapes d83d and de00 are one surrogate pair: 0x10000 + (0x3d << 10) + 0x200 is U+1F600,
  // four bytes in UTF-8.
  EXPECT_EQ(b->items[2].text, "x\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(v->find_last("c"), nullptr);
}

TEST(Json, IntegerLiteralsAreToldFromFractionsAndExponents) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    const char* type;
  } cases[] = {
      {"0", 0, 0u, "an integer"},
      {"-0", 0, 0u, "an integer"},
      {"-2147483649", -2147483649LL, std::nullopt, "an integer"},
      {"18446744073709551615", std::nullopt, 18446744073709551615ull, "an integer"},
      {"18446744073709551616", std::nullopt, std::nullopt, "an integer"},
      {"2.0", std::nullopt, std::nullopt, "a floating-point number"},
      {"1e3", std::nullopt, std::nullopt, "a floating-point number"},
  };
  // 18446744073709551615 is 2^64 - 1 and fits only the unsigned type; one more fits neither, yet
  // is still named an integer, since the name follows the literal's form and not its range.
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->as_int64(), c.i64) << c.text;
    EXPECT_EQ(v->as_uint64(), c.u64) << c.text;
    EXPECT_EQ(v->type_name(), c.type) << c.text;
  }
}

TEST(Json, RefusesWhatAStrictReaderMust) {
  const std::string deep(200, '[');
  const char* bad[] = {
      "",
      "   ",
      "\xEF\xBB\xBF{}",
      "{} x",
      "{}\f",
      "{\"a\":1,}",
      "[1,]",
      "01",
      "1.",
      "-",
      ".5",
      "+1",
      "\"a\x01\"",
      "\"\\ud800\"",
      "\"\\udc00x\"",
      "\"\\x41\"",
      "\"\xff\"",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "{1:2}",
      "nul",
      "NaN",
  };
  for (const char* text : bad) EXPECT_FALSE(parse(text)) << text;
  EXPECT_FALSE(parse(deep));
  EXPECT_TRUE(parse(" \t\r\n[] \n"));
}

TEST(Json, NestingLimitIsConfigurable) {
  // Depth counts open arrays: three meet the limit, a fourth exceeds it.
  EXPECT_TRUE(parse("[[[]]]", {.max_depth = 3}));
  EXPECT_FALSE(parse("[[[[]]]]", {.max_depth = 3}));
}

}  // namespace
}  // namespace reelwright::json
