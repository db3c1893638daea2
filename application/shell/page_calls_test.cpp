/*
 * Feeds batch texts to PageCalls::answer_batch and compares the whole reply, byte for byte, with
 * the expected one. The fixture's test commands answer oddly on purpose: with bad bytes, by
 * throwing, not at all, later, or by running another batch. Replies they keep are answered after
 * the batch, to check what take_late() then returns and how often the late signal fires.
 */
#include "application/shell/page_calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace reelwright::shell {
namespace {

// The window's batch path from the page's text to the reply's text, with a
// test build's commands standing in for the odd ones.
struct PageCallsFixture {
  std::vector<std::string> ran;  // the test commands' names, as they ran
  std::vector<commands::Reply> kept;
  int late_signals = 0;
  std::unique_ptr<PageCalls> calls;

  PageCallsFixture() {
    PageCalls::Options options;
    options.permissions = {"event:listen"};
    options.on_late_answer = [this] { ++late_signals; };
    // Runs inside answer_batch, so a reply resolved here joins that batch's answers.
    options.test_commands = [this](const std::string& name, const std::string& args,
                                   const commands::Reply& reply) {
      // Recorded before the name is checked, so names that go on to the command handler are listed
      // too; refused batches must leave this empty.
      ran.push_back(name);
      if (name == "t_bytes") reply.resolve("\"a\xff\"");
      if (name == "t_throw") throw std::runtime_error("boom");
      // The copy keeps the call open after the batch has let go of its own reply.
      if (name == "t_keep") kept.push_back(reply);
      if (name == "t_nested") {
        // Its arguments: the text of another batch, as a JSON string.
        auto batch = json::parse(args);
        reply.resolve(batch && calls->answer_batch(batch->text, true) == kNestedReply ? "true"
                                                                                      : "false");
      }
      // False passes the call on to the real command handler.
      return name.starts_with("t_");
    };
    calls = std::make_unique<PageCalls>(std::move(options));
  }
  static constexpr std::string_view kNestedReply = "[true,null]\n7 1\n[\"ab\"]";
};

// Calls are numbered from the batch's first line, here 1 to 11. An index entry is 1 for resolved
// or 0 for rejected, preceded by the step from the previous id when that is not 1: call 10 is
// kept, so call 11 follows 9 as "2 0".
TEST(PageCalls, AnswersEveryCallOnceInTheBatchsReplyOrLater) {
  PageCallsFixture f;
  const std::string batch =
      "1\n"
      ">\"render_expression\"\n"
      R"({"expression":"{n}!","bindings":{"n":"Show"}})"
      "\n"
      R"({"expression":"{n","bindings":{}})"
      "\n"
      // Arguments that do not read fail their own call.
      R"({"expression":"{n}","bindings":{})"
      "\n"
      ">\"no_such_command\"\n{}\n"
      ">\"event:listen\"\n{}\n"
      ">\"event:other\"\n{}\n"
      ">\"t_bytes\"\n{}\n"
      ">\"t_throw\"\n{}\n"
      ">\"t_silent\"\n{}\n"
      ">\"t_keep\"\n{}\n"
      ">\"pick_files\"\n{}\n";
  EXPECT_EQ(f.calls->answer_batch(batch, true),
            "[true,null]\n"
            "1,0,0,0,1,0,1,0,0,2 0\n"
            "[\"Show!\",\n"
            "\"syntax error in expression `{n`: missing '}'\",\n"
            "\"invalid args `expression` for command `render_expression`: command "
            "render_expression missing required key expression\",\n"
            "\"command no_such_command not found\",\n"
            "null,\n"
            "\"shell operation event:other is not allowed\",\n"
            "\"a\xef\xbf\xbd\",\n"
            "\"internal error: boom\",\n"
            "\"the command ended without an answer\",\n"
            "\"couldn't start the command's task\"]");
  // The call answered after the reply goes with the late answers.
  EXPECT_EQ(f.late_signals, 0);
  ASSERT_EQ(f.kept.size(), 1u);
  f.kept[0].resolve("1");
  EXPECT_EQ(f.late_signals, 1);
  AnswerDelivery late = f.calls->take_late();
  EXPECT_EQ(late.answers, "[1]");
  EXPECT_EQ(late.index, "10 1");
}

// One name line serves the argument lines below it, so the calls are 20, 21 and 22. Late answers
// go in the order given, 22, 20, 21, hence the steps 22, -2 and an omitted 1.
TEST(PageCalls, ABatchWhoseCallsAllAnswerLaterHasABareReply) {
  PageCallsFixture f;
  EXPECT_EQ(f.calls->answer_batch("20\n>\"t_keep\"\n{}\n{}\n>\"t_keep\"\n{}\n", true),
            "[true,null]");
  ASSERT_EQ(f.kept.size(), 3u);
  f.kept[2].resolve("3");
  f.kept[0].reject_message("first");
  f.kept[1].resolve("2");
  // Only the first answer found none waiting, so three answers raise one signal.
  EXPECT_EQ(f.late_signals, 1);
  AnswerDelivery late = f.calls->take_late();
  EXPECT_EQ(late.answers, "[3,\n\"first\",\n2]");
  EXPECT_EQ(late.index, "22 1,-2 0,1");
}

TEST(PageCalls, RefusesABatchWholeAndRunsNoneOfIt) {
  PageCallsFixture f;
  EXPECT_EQ(f.calls->answer_batch("1\n>\"t_silent\"\n{}\n", false),
            R"([false,"calls are accepted only from the application's own page"])");
  // The second name has no arguments line; the complete call before it must not run either.
  EXPECT_EQ(f.calls->answer_batch("1\n>\"t_silent\"\n{}\n>\"t_silent\"\n", true),
            R"([false,"the batch of calls could not be read"])");
  EXPECT_TRUE(f.ran.empty());
  // The storage kept from a refused batch holds nothing of it.
  EXPECT_EQ(f.calls->answer_batch("1\n", true), "[true,null]");
}

// Call 7 of the inner batch runs while call 1 of the outer one is still open. The inner reply must
// hold only its own answer, and call 2 must still land in the outer reply afterwards.
TEST(PageCalls, ABatchArrivingWhileAnotherRunsIsAnsweredApart) {
  PageCallsFixture f;
  const std::string batch =
      "1\n"
      ">\"t_nested\"\n"
      R"("7\n>\"render_expression\"\n{\"expression\":\"{n}b\",\"bindings\":{\"n\":\"a\"}}\n")"
      "\n"
      ">\"render_expression\"\n"
      R"({"expression":"x","bindings":{}})"
      "\n";
  EXPECT_EQ(f.calls->answer_batch(batch, true), "[true,null]\n1,1\n[true,\n\"x\"]");
}

}  // namespace
}  // namespace reelwright::shell
