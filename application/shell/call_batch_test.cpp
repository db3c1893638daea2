#include "application/shell/call_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace reelwright::shell {
namespace {

TEST(CallBatch, ReadsTheTriplesThePageWrites) {
  auto calls = read_call_batch(
      R"([[1,"render_expression","{\"n\":\"Caf\u00e9 \\\\ \ud83c\udfac\"}"],)"
      R"( [2, "get_theme", "{}"] ,[9007199254740991,"x\n\t\/","{}"]])");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].id, 1u);
  EXPECT_EQ(calls[0].name, "render_expression");
  // The arguments stay JSON text, to be read by the command as the page wrote them.
  EXPECT_EQ(calls[0].arguments_json, "{\"n\":\"Caf\xc3\xa9 \\\\ \xf0\x9f\x8e\xac\"}");
  EXPECT_EQ(calls[1].name, "get_theme");
  EXPECT_EQ(calls[2].id, 9007199254740991u);
  EXPECT_EQ(calls[2].name, "x\n\t/");
  EXPECT_TRUE(read_call_batch("[]").empty());
}

TEST(CallBatch, LoneSurrogatesBecomeReplacementCharacters) {
  auto calls = read_call_batch(R"([[1,"a\ud800b\udc00","{}"]])");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

TEST(CallBatch, AnythingElseYieldsNoCalls) {
  for (const char* bad :
       {"", "{}", "null", R"("[]")", "[1,2", R"([[1,"x"]])", R"([[-4,"x","{}"]])", R"([[5,7,"{}"]])",
        R"([[6,"x",{}]])", R"([[1,"x","{}"])", R"([[1,"x","{}"]] x)", R"([[1,"x","{}"],])",
        R"([[1,"a\qb","{}"]])", R"([[1,"a\u12","{}"]])", "[[1,\"a\nb\",\"{}\"]]",
        R"([[123456789012345678901,"x","{}"]])", R"([[1,"unterminated)"})
    EXPECT_TRUE(read_call_batch(bad).empty()) << bad;
}

TEST(CallBatch, AnswersGoOutTogetherInOrder) {
  AnswerOutbox box;
  EXPECT_EQ(box.take(), "");
  EXPECT_TRUE(box.add(3, true, R"("Show - 1x02")"));
  EXPECT_FALSE(box.add(1, false, R"("syntax error in expression `{n`: missing '}'")"));
  EXPECT_FALSE(box.add(2, true, "null"));
  EXPECT_EQ(box.take(),
            R"([[3,true,"Show - 1x02"],[1,false,"syntax error in expression `{n`: missing '}'"],[2,true,null]])");
  EXPECT_EQ(box.take(), "");
  EXPECT_TRUE(box.add(4, true, "[]"));
}

TEST(CallBatch, AnAnswerThatIsNotUtf8SpoilsNoOther) {
  AnswerOutbox box;
  box.add(1, true, "\"ok\"");
  box.add(2, true, "\"a\xff\xc3\"");
  box.add(3, true, "\"\xed\xa0\x80\"");  // an encoded surrogate
  EXPECT_EQ(box.take(), "[[1,true,\"ok\"],[2,true,\"a\xef\xbf\xbd\xef\xbf\xbd\"],"
                        "[3,true,\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"]]");
}

TEST(CallBatch, AnswersFromManyThreadsAreAllDelivered) {
  // Exactly one add finds the outbox empty, so exactly one delivery is arranged.
  AnswerOutbox box;
  std::vector<std::thread> threads;
  std::atomic<int> firsts{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i)
        if (box.add(t * 1000 + i, true, "1")) ++firsts;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(firsts.load(), 1);
  std::string answers = box.take();
  std::size_t entries = 0;
  for (std::size_t at = answers.find('[', 1); at != std::string::npos; at = answers.find('[', at + 1))
    ++entries;
  EXPECT_EQ(entries, 1000u);
}

}  // namespace
}  // namespace reelwright::shell
