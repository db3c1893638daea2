#include "application/shell/call_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace reelwright::shell {
namespace {

TEST(CallBatch, ReadsTheTriplesThePageWrites) {
  CallBatch batch;
  ASSERT_TRUE(read_call_batch(
      R"([[1,"render_expression",{"n":"Caf\u00e9 \\ ]} \"{[","b":[{},[1,"]"]]}],)"
      R"( [2, "get_theme", {} ] ,[9007199254740991,"x\n\t\/",null],[4,"y","text"],[5,"z",-1.5e3]])",
      batch));
  const auto& calls = batch.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].id, 1u);
  EXPECT_EQ(calls[0].name, "render_expression");
  // The arguments stay JSON text, to be read by the command as the page
  // wrote them: brackets and quotes inside strings do not end them.
  EXPECT_EQ(calls[0].arguments_json, R"({"n":"Caf\u00e9 \\ ]} \"{[","b":[{},[1,"]"]]})");
  EXPECT_EQ(calls[1].name, "get_theme");
  EXPECT_EQ(calls[1].arguments_json, "{}");
  EXPECT_EQ(calls[2].id, 9007199254740991u);
  EXPECT_EQ(calls[2].name, "x\n\t/");
  EXPECT_EQ(calls[2].arguments_json, "null");
  EXPECT_EQ(calls[3].arguments_json, R"("text")");
  EXPECT_EQ(calls[4].arguments_json, "-1.5e3");
  // The batch's storage is reused: a second read holds only its own calls.
  ASSERT_TRUE(read_call_batch("[]", batch));
  EXPECT_TRUE(batch.calls().empty());
}

TEST(CallBatch, LoneSurrogatesBecomeReplacementCharacters) {
  CallBatch batch;
  ASSERT_TRUE(read_call_batch(R"([[1,"a\ud800b\udc00",{}],[2,"plain",{}],[3,"\u0061",{}]])", batch));
  const auto& calls = batch.calls();
  ASSERT_EQ(calls.size(), 3u);
  // Names written with escapes are decoded apart and stay in place beside
  // the ones that are views into the text.
  EXPECT_EQ(calls[1].name, "plain");
  EXPECT_EQ(calls[2].name, "a");
  EXPECT_EQ(calls[0].name,
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
}

TEST(CallBatch, AnythingElseIsRefusedAsAWhole) {
  for (const char* bad : {"",
                          "{}",
                          "null",
                          R"("[]")",
                          "[1,2",
                          R"([[1,"x"]])",
                          R"([[-4,"x",{}]])",
                          R"([[5,7,{}]])",
                          R"([[6,"x",]])",
                          R"([[1,"x",{}])",
                          R"([[1,"x",{}]] x)",
                          R"([[1,"x",{}],])",
                          R"([[1,"a\qb",{}]])",
                          R"([[1,"a\u12",{}]])",
                          "[[1,\"a\nb\",{}]]",
                          R"([[123456789012345678901,"x",{}]])",
                          R"([[1,"unterminated)",
                          R"([[1,"x",{"a":[1}]])",
                          R"([[1,"x",{"a":"]}]])",
                          "[[1,\"x\",\"a\nb\"]]",
                          R"([[1,"x",{} {}]])"}) {
    CallBatch batch;
    EXPECT_FALSE(read_call_batch(bad, batch)) << bad;
    EXPECT_TRUE(batch.calls().empty()) << bad;
  }
}

TEST(CallBatch, AnswersGoOutTogetherInOrder) {
  AnswerOutbox box;
  EXPECT_EQ(box.take().answers, "");
  EXPECT_TRUE(box.add(3, true, R"("Show - 1x02")"));
  EXPECT_FALSE(box.add(1, false, R"("syntax error in expression `{n`: missing '}'")"));
  EXPECT_FALSE(box.add(2, true, "null"));
  AnswerDelivery taken = box.take();
  EXPECT_EQ(
      taken.answers,
      R"([[3,true,"Show - 1x02"],[1,false,"syntax error in expression `{n`: missing '}'"],[2,true,null]])");
  EXPECT_EQ(taken.index, "3 1 13,1 0 46,2 1 4");
  EXPECT_EQ(box.take().answers, "");
  EXPECT_TRUE(box.add(4, true, "[]"));
}

TEST(CallBatch, AnAnswerThatIsNotUtf8ComesOutAsUtf8AndIsIndexedInUtf16Units) {
  AnswerOutbox box;
  box.add(1, true, "\"a\xff\xc3\"");
  box.add(2, true, "\"\xed\xa0\x80\"");               // an encoded surrogate
  box.add(3, false, "\"\xf0\x9f\x8e\xac\xc3\xa9\"");  // a pair and one unit
  AnswerDelivery taken = box.take();
  EXPECT_EQ(taken.answers,
            "[[1,true,\"a\xef\xbf\xbd\xef\xbf\xbd\"],"
            "[2,true,\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"],"
            "[3,false,\"\xf0\x9f\x8e\xac\xc3\xa9\"]]");
  // Lengths as the page counts them: in UTF-16 units.
  EXPECT_EQ(taken.index, "1 1 5,2 1 5,3 0 5");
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
  AnswerDelivery taken = box.take();
  std::set<std::string> ids;
  for (std::size_t at = 0; at <= taken.index.size();) {
    std::size_t end = std::min(taken.index.find(',', at), taken.index.size());
    ids.insert(taken.index.substr(at, taken.index.find(' ', at) - at));
    at = end + 1;
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(std::count(taken.answers.begin(), taken.answers.end(), '['), 1001);
}

}  // namespace
}  // namespace reelwright::shell
