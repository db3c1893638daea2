/*
 * Runs the pull reader over short in-memory texts and checks both what it yields and what it
 * refuses. A caller opens a container, asks for the next member or item until the answer is false,
 * takes one value by its kind or skips it, and calls finish at the end. The cases cover that order
 * of calls, malformed input inside skipped values, the nesting limit, string bytes at shifted
 * offsets and values of the wrong kind.
 */
#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reelwright::json {
namespace {

TEST(JsonReader, PullsValuesInDocumentOrder) {
  Reader r(
      R"( {"id": 7, "skip": {"deep": [1, "x", null]}, "list": [true, "a\u00e9"], "n": -2.5e3} )");
  ASSERT_TRUE(r.begin_object());
  std::string key;
  std::vector<std::string> seen;
  for (;;) {
    auto more = r.next_member(key);
    ASSERT_TRUE(more) << more.error();
    if (!*more) break;
    seen.push_back(key);
    if (key == "id") {
      auto n = r.number();
      ASSERT_TRUE(n);
      EXPECT_EQ(n->literal, "7");
      EXPECT_TRUE(n->integer);
    } else if (key == "list") {
      ASSERT_TRUE(r.begin_array());
      // Comparing with true fails on an error as well as on false, so the value call below runs
      // only when an item is there.
      ASSERT_EQ(r.next_item(), true);
      EXPECT_EQ(r.boolean(), true);
      ASSERT_EQ(r.next_item(), true);
      EXPECT_EQ(r.string(), "a\xC3\xA9");
      EXPECT_EQ(r.next_item(), false);
    } else if (key == "n") {
      auto n = r.number();
      ASSERT_TRUE(n);
      EXPECT_EQ(n->literal, "-2.5e3");
      EXPECT_FALSE(n->integer);
    } else {
      // One call passes the whole nested object, so its inner key "deep" never reaches `seen`.
      ASSERT_TRUE(r.skip());
    }
  }
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(seen, (std::vector<std::string>{"id", "skip", "list", "n"}));
}

TEST(JsonReader, SkippedValuesAreCheckedAsStrictlyAsRead) {
  // Each is malformed only inside a value that a record would skip.
  const char* bad[] = {
      R"({"x": [1,]})",     R"({"x": {"a":1,}})",   R"({"x": "\ud800"})", "{\"x\": \"\xff\"}",
      R"({"x": 01})",       R"({"x": [1 2]})",      R"({"x": tru})",      R"({"x": {1:2}})",
      "{\"x\": \"a\x01\"}", R"({"x": 1} trailing)", R"({"x": [)",         "\xEF\xBB\xBF{}",
  };
  for (const char* text : bad) {
    Reader r(text);
    EXPECT_FALSE(r.skip() && r.finish()) << text;
  }
  // The limit is tested from both sides: 129 nested arrays are refused although the brackets
  // balance, 128 are accepted.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  Reader r(deep);
  EXPECT_FALSE(r.skip());
  const std::string limit = std::string(128, '[') + std::string(128, ']');
  Reader ok(limit);
  EXPECT_TRUE(ok.skip() && ok.finish());
}

TEST(JsonReader, EveryByteOfAStringCountsWhereverItFalls) {
  // Plain runs are passed over several bytes at a time: a byte that ends or
  // breaks the run must be seen at every offset, also the last one.
  struct Case {
    std::string inner;  // written into the string
    bool reads;
    std::string decoded;
  } cases[] = {
      {"\\\"", true, "\""},   {"\\u00e9", true, "\xC3\xA9"}, {"\xC3\xA9", true, "\xC3\xA9"},
      {"\x7F", true, "\x7F"}, {"\x01", false, ""},           {"\x1F", false, ""},
      {"\xFF", false, ""},    {"\xC3", false, ""},           {"\\q", false, ""},
  };
  for (const auto& c : cases) {
    // Twenty offsets put the case at every position of an eight-byte word, and an `after` of 0
    // leaves it right before the closing quote.
    for (std::size_t before = 0; before < 20; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text =
            "\"" + std::string(before, 'a') + c.inner + std::string(after, 'b') + "\"";
        Reader r(text);
        auto read = r.string();
        ASSERT_EQ(read.has_value(), c.reads) << text;
        if (read) {
          EXPECT_EQ(*read, std::string(before, 'a') + c.decoded + std::string(after, 'b')) << text;
        }
      }
    }
  }
  // A text that ends inside a long plain run is not a string.
  EXPECT_FALSE(Reader("\"" + std::string(40, 'a')).string());
}

TEST(JsonReader, AValueOfAnotherKindIsAFailure) {
  Reader r(R"(["text", null, 1])");
  ASSERT_TRUE(r.begin_array());
  ASSERT_EQ(r.next_item(), true);
  EXPECT_FALSE(r.number());
  // These cases get readers of their own, so nothing depends on the state a failed call leaves
  // behind.
  Reader nul("null");
  EXPECT_FALSE(nul.string());
  Reader obj("[]");
  EXPECT_FALSE(obj.begin_object());
}

}  // namespace
}  // namespace reelwright::json
