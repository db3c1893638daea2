#include "application/shell/call_batch.h"

#include <gtest/gtest.h>

#include <string>

namespace reelwright::shell {
namespace {

TEST(CallBatch, ReadsTheRunsThePageWrites) {
  CallBatch batch;
  const std::string text =
      "9007199254740987\n"
      ">\"render_expression\"\n"
      R"({"n":"Caf\u00e9 \\ ]} \"{[","b":[{},[1,"]"]]})"
      "\n"
      ">\"get_theme\"\n"
      "{}\n"
      ">\"x\\n\\t\\/\\u00e9\"\n"
      "null\n"
      "\">\\\"text\"\n"
      "-1.5e3\n"
      ">\"get_theme\"\n"
      "{}\n";
  ASSERT_TRUE(read_call_batch(text, batch));
  const auto& calls = batch.calls();
  ASSERT_EQ(calls.size(), 6u);
  // The ids follow on from the first across the runs, and each call takes
  // its run's name.
  for (std::size_t at = 0; at < calls.size(); ++at)
    EXPECT_EQ(calls[at].id, 9007199254740987u + at) << at;
  EXPECT_EQ(calls[0].name, "render_expression");
  // The arguments stay JSON text, to be read by the command as the page
  // wrote them.
  EXPECT_EQ(calls[0].arguments_json, R"({"n":"Caf\u00e9 \\ ]} \"{[","b":[{},[1,"]"]]})");
  EXPECT_EQ(calls[1].name, "get_theme");
  EXPECT_EQ(calls[1].arguments_json, "{}");
  EXPECT_EQ(calls[2].name, "x\n\t/\xC3\xA9");
  EXPECT_EQ(calls[2].arguments_json, "null");
  // A string argument may start with what a run's line starts with after
  // its quote.
  EXPECT_EQ(calls[3].name, "x\n\t/\xC3\xA9");
  EXPECT_EQ(calls[3].arguments_json, R"(">\"text")");
  EXPECT_EQ(calls[4].arguments_json, "-1.5e3");
  EXPECT_EQ(calls[5].name, "get_theme");
  // The batch's storage is reused: a second read holds only its own calls.
  ASSERT_TRUE(read_call_batch("3\n", batch));
  EXPECT_TRUE(batch.calls().empty());
}

TEST(CallBatch, ArgumentsAreLeftToTheirCommand) {
  // What stands on a call's line is its arguments, read by the command with
  // the strict reader, which fails that call alone.
  CallBatch batch;
  ASSERT_TRUE(read_call_batch("1\n>\"x\"\n{\"a\":[1}\n \n\"\xff\"\n", batch));
  ASSERT_EQ(batch.calls().size(), 3u);
  EXPECT_EQ(batch.calls()[0].arguments_json, "{\"a\":[1}");
  EXPECT_EQ(batch.calls()[1].arguments_json, " ");
  EXPECT_EQ(batch.calls()[2].arguments_json, "\"\xff\"");
}

TEST(CallBatch, AnyOtherFrameIsRefusedAsAWhole) {
  for (const char* bad :
       {"", "\n", "1", "x\n", "-4\n>\"x\"\n{}\n", "+4\n>\"x\"\n{}\n", " 1\n>\"x\"\n{}\n",
        "1.5\n>\"x\"\n{}\n", "12345678901234567\n>\"x\"\n{}\n",
        // a call before any run, a run with no call
        "1\n{}\n", "1\n>\"x\"\n", "1\n>\"x\"\n>\"y\"\n{}\n", "1\n>\"x\"\n{}\n>\"y\"\n",
        // an empty line, a last line with no line feed
        "1\n>\"x\"\n\n", "1\n>\"x\"\n{}\n\n", "1\n>\"x\"\n{}", "1\r\n>\"x\"\n{}\n",
        // a name that is not one strict JSON string
        "1\n>x\n{}\n", "1\n>\"x\" \"y\"\n{}\n", "1\n>\"a\\qb\"\n{}\n", "1\n>\"a\\u12\"\n{}\n",
        "1\n>\"a\\ud800b\"\n{}\n", "1\n>\"a\xff\"\n{}\n", "1\n>\"a\tb\"\n{}\n", "1\n>7\n{}\n",
        "1\n>\"unterminated\n{}\n"}) {
    CallBatch batch;
    EXPECT_FALSE(read_call_batch(bad, batch)) << bad;
    EXPECT_TRUE(batch.calls().empty()) << bad;
  }
}

}  // namespace
}  // namespace reelwright::shell
