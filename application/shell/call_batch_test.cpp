#include "application/shell/call_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/shell/delivery_arguments.h"

namespace reelwright::shell {
namespace {

TEST(CallBatch, ReadsTheRunsThePageWrites) {
  CallBatch batch;
  ASSERT_TRUE(read_call_batch(
      R"([9007199254740987,["render_expression",{"n":"Caf\u00e9 \\ ]} \"{[","b":[{},[1,"]"]]}],)"
      R"( [ "get_theme", {} ] ,["x\n\t\/",null, "text",-1.5e3],["get_theme",{}]])",
      batch));
  const auto& calls = batch.calls();
  ASSERT_EQ(calls.size(), 6u);
  // The ids follow on from the first across the runs, and each call takes
  // its run's name.
  for (std::size_t at = 0; at < calls.size(); ++at)
    EXPECT_EQ(calls[at].id, 9007199254740987u + at) << at;
  EXPECT_EQ(calls[0].name, "render_expression");
  // The arguments stay JSON text, to be read by the command as the page
  // wrote them: brackets and quotes inside strings do not end them.
  EXPECT_EQ(calls[0].arguments_json, R"({"n":"Caf\u00e9 \\ ]} \"{[","b":[{},[1,"]"]]})");
  EXPECT_EQ(calls[1].name, "get_theme");
  EXPECT_EQ(calls[1].arguments_json, "{}");
  EXPECT_EQ(calls[2].name, "x\n\t/");
  EXPECT_EQ(calls[2].arguments_json, "null");
  EXPECT_EQ(calls[3].name, "x\n\t/");
  EXPECT_EQ(calls[3].arguments_json, R"("text")");
  EXPECT_EQ(calls[4].name, "x\n\t/");
  EXPECT_EQ(calls[4].arguments_json, "-1.5e3");
  EXPECT_EQ(calls[5].name, "get_theme");
  // The batch's storage is reused: a second read holds only its own calls.
  ASSERT_TRUE(read_call_batch("[3]", batch));
  EXPECT_TRUE(batch.calls().empty());
}

TEST(CallBatch, LoneSurrogatesBecomeReplacementCharacters) {
  CallBatch batch;
  ASSERT_TRUE(read_call_batch(R"([1,["a\ud800b\udc00",{}],["plain",{}],["\u0061",{}]])", batch));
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

TEST(CallBatch, StringsAreReadWholeWhereverTheirStopsFall) {
  // A quote, an escape or a control character ends a plain run at every
  // offset, and bytes past ASCII do not.
  for (std::size_t before = 0; before < 20; ++before) {
    const std::string run(before, 'a');
    const std::string args = R"({"v":")" + run + R"(\"]}\u00e9 ","w":")" + run + "\xC3\xA9\"}";
    // The calls are views into the text, which must outlive them.
    const std::string text = "[1,[\"" + run + "\xC3\xA9\"," + args + "],[\"" + run + "\\n\",{}]]";
    CallBatch batch;
    ASSERT_TRUE(read_call_batch(text, batch)) << before;
    ASSERT_EQ(batch.calls().size(), 2u);
    EXPECT_EQ(batch.calls()[0].name, run + "\xC3\xA9");
    EXPECT_EQ(batch.calls()[0].arguments_json, args);
    EXPECT_EQ(batch.calls()[1].name, run + "\n");
    EXPECT_FALSE(read_call_batch("[1,[\"" + run + "\x01\",{}]]", batch)) << before;
    EXPECT_FALSE(read_call_batch("[1,[\"x\",{\"v\":\"" + run + "\x1f\"}]]", batch)) << before;
  }
}

TEST(CallBatch, AnythingElseIsRefusedAsAWhole) {
  for (const char* bad : {"",
                          "{}",
                          "null",
                          "[]",
                          R"("[1]")",
                          "[1,2",
                          R"([[1,"x",{}]])",
                          R"([1,"x",{}])",
                          R"([1,[]])",
                          R"([1,["x"]])",
                          R"([-4,["x",{}]])",
                          R"(["1",["x",{}]])",
                          R"([1.5,["x",{}]])",
                          R"([5,[7,{}]])",
                          R"([6,["x",]])",
                          R"([1,["x",{}])",
                          R"([1,["x",{}]] x)",
                          R"([1,["x",{}],])",
                          R"([1,["a\qb",{}]])",
                          R"([1,["a\u12",{}]])",
                          "[1,[\"a\nb\",{}]]",
                          R"([123456789012345678901,["x",{}]])",
                          R"([1,["unterminated)",
                          R"([1,["x",{"a":[1}]])",
                          R"([1,["x",{"a":"]}]])",
                          "[1,[\"x\",\"a\nb\"]]",
                          R"([1,["x",{} {}]])"}) {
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
  EXPECT_EQ(taken.answers,
            R"(["Show - 1x02","syntax error in expression `{n`: missing '}'",null])");
  // An entry carries its id's step only where the ids do not go on by one.
  EXPECT_EQ(taken.index, "3 1 13,-2 0 46,1 4");
  EXPECT_EQ(box.take().answers, "");
  // A delivery's steps start afresh.
  EXPECT_TRUE(box.add(1, true, "[]"));
  taken = box.take();
  EXPECT_EQ(taken.answers, "[[]]");
  EXPECT_EQ(taken.index, "1 2");
}

TEST(CallBatch, AnAnswerThatIsNotUtf8ComesOutAsUtf8AndIsIndexedInUtf16Units) {
  AnswerOutbox box;
  box.add(1, true, "\"a\xff\xc3\"");
  box.add(2, true, "\"\xed\xa0\x80\"");               // an encoded surrogate
  box.add(3, false, "\"\xf0\x9f\x8e\xac\xc3\xa9\"");  // a pair and one unit
  AnswerDelivery taken = box.take();
  EXPECT_EQ(taken.answers,
            "[\"a\xef\xbf\xbd\xef\xbf\xbd\","
            "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\","
            "\"\xf0\x9f\x8e\xac\xc3\xa9\"]");
  // Lengths as the page counts them: in UTF-16 units.
  EXPECT_EQ(taken.index, "1 5,1 5,0 5");
}

// The texts between the cuts: the first from past the opening bracket, the
// last up to the end, closing bracket and all.
std::vector<std::string> cut_into_pieces(std::string_view json, std::size_t piece_size) {
  const std::vector<std::size_t> cuts = array_piece_cuts(json, piece_size);
  std::vector<std::string> pieces;
  if (cuts.empty()) return pieces;
  std::size_t from = json.find('[') + 1;
  for (std::size_t cut : cuts) {
    EXPECT_EQ(json[cut], ',');
    pieces.emplace_back(json.substr(from, cut - from));
    from = cut + 1;
  }
  pieces.emplace_back(json.substr(from));
  return pieces;
}

TEST(CallBatch, LargeArraysAreCutBetweenTheirElementsOnly) {
  using Pieces = std::vector<std::string>;
  const struct {
    std::string json;
    std::size_t piece_size;
    Pieces pieces;
  } cases[] = {
      {"[1,2,3]", 1, {"1", "2", "3]"}},
      // A cut waits for the piece's size, then takes the next comma.
      {"[10,20,30,40,50]", 4, {"10,20", "30,40", "50]"}},
      {" [1 , 2]\n", 1, {"1 ", " 2]\n"}},
      // Commas, brackets, quotes and escapes in strings, and nested values,
      // are inside an element.
      {R"(["a,]","b\",[{",  "c\\",{"k":[3,4],"l":"}"},[[1,2],"]"],5])",
       1,
       {R"("a,]")", R"("b\",[{")", R"(  "c\\")", R"({"k":[3,4],"l":"}"})", R"([[1,2],"]"])", "5]"}},
      {"[\"\xC3\xA9,\\u00e9\",\"\xF0\x9F\x8E\xAC\"]",
       1,
       {"\"\xC3\xA9,\\u00e9\"", "\"\xF0\x9F\x8E\xAC\"]"}},
      // No more than one piece: whole.
      {"[1,2,3]", 6, {}},
      {"[1,2,3]", 100, {}},
      {"[]", 1, {}},
      {"[[1,2,3]]", 1, {}},
      // Not an array.
      {R"({"a":[1,2,3],"b":2})", 1, {}},
      {R"("1,2,3")", 1, {}},
      {"12", 1, {}},
      {"", 1, {}},
      // Not one well-formed array: nothing to cut it by.
      {"[1,2,3", 1, {}},
      {"[1,2]]", 1, {}},
      {"[1,2] 3", 1, {}},
      {"[1,2],[3]", 1, {}},
      {"[1,2}", 1, {}},
      {"[{\"a\":1],2]", 1, {}},
      {"[1,\"2,3]", 1, {}},
      {"[1,\"2\n\",3]", 1, {}},
      {"[1,,2]", 1, {}},
      {"[1, ,2]", 1, {}},
      {"[1,2,]", 1, {}},
      // Away from a cut, a fault stays in its piece, which does not read.
      {"[,1,2]", 2, {",1", "2]"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cut_into_pieces(c.json, c.piece_size), c.pieces) << c.json << " by " << c.piece_size;
}

TEST(CallBatch, CutsAreFoundWhereverAStringsStopsFall) {
  // An escaped quote, a quote and a control character at every offset of a
  // word, after bytes past ASCII whose low seven bits are a quote or a
  // backslash (which are not stops).
  for (std::size_t before = 0; before < 20; ++before) {
    const std::string run(before, 'a');
    const std::string element = "\"" + run + "\xA2\xDC\\\",]" + run + "\"";
    EXPECT_EQ(cut_into_pieces("[" + element + "," + element + "]", 1),
              (std::vector<std::string>{element, element + "]"}))
        << before;
    EXPECT_EQ(cut_into_pieces("[\"" + run + "\x1f\",1]", 1), std::vector<std::string>{}) << before;
  }
}

TEST(CallBatch, ALargeArrayAnswerIsHandedOverInPiecesAheadOfItsLastPart) {
  // Elements with commas, brackets and escapes in their strings, and text
  // past ASCII.
  auto array_of = [](int count, const std::string& tag) {
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
      if (i > 0) json += ',';
      json += R"({"path":"/f/)" + tag + std::to_string(i) + R"(,]} \"[{\u2028","n":[)" +
              std::to_string(i) + "],\"t\":\"\xC3\xA9\"}";
    }
    return json + "]";
  };
  const std::string first = array_of(30000, "a");
  const std::string second = array_of(12000, "b");
  ASSERT_GT(second.size(), 2 * AnswerOutbox::kPieceSize);
  AnswerOutbox box;
  EXPECT_TRUE(box.add(5, true, first));
  EXPECT_FALSE(box.add(6, true, "[1,2]"));
  EXPECT_FALSE(box.add(9, false, second));
  AnswerDelivery taken = box.take();

  // Each piece as the page gets it: its call's id and its elements.
  std::vector<std::string> ids;
  std::map<std::string, std::string> joined;
  for (const AnswerPiece& form : taken.pieces) {
    GVariant* v = g_variant_ref_sink(piece_arguments(form));
    EXPECT_EQ(g_variant_get_data(v), form.buffer->data() + form.offset);
    const char* text = nullptr;
    const char* id = nullptr;
    ASSERT_TRUE(g_variant_lookup(v, "text", "&s", &text));
    ASSERT_TRUE(g_variant_lookup(v, "id", "&s", &id));
    // An array of its own elements.
    const std::string piece = text;
    ASSERT_TRUE(piece.starts_with('[') && piece.ends_with(']')) << piece.substr(0, 40);
    const std::string elements = piece.substr(1, piece.size() - 2);
    // About a piece's size: no element here is near a kilobyte.
    EXPECT_GE(elements.size(), AnswerOutbox::kPieceSize);
    EXPECT_LT(elements.size(), AnswerOutbox::kPieceSize + 1024);
    if (ids.empty() || ids.back() != id) ids.emplace_back(id);
    joined[id] += joined[id].empty() ? "[" : ",";
    joined[id] += elements;
    g_variant_unref(v);
  }
  // In order, a call's pieces together.
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "9"}));

  // The answers hold each call's last part: with its pieces, the whole text.
  std::vector<std::string> values;
  std::size_t at = 1;
  std::istringstream entries(taken.index);
  for (std::string entry; std::getline(entries, entry, ',');) {
    const std::size_t length = std::stoul(entry.substr(entry.rfind(' ') + 1));
    // The lengths are in UTF-16 units; the last parts' only text past ASCII
    // is two bytes a unit.
    std::size_t bytes = 0;
    for (std::size_t units = 0; units < length; ++bytes)
      if ((static_cast<unsigned char>(taken.answers[at + bytes]) & 0xC0) != 0x80) ++units;
    while (at + bytes < taken.answers.size() &&
           (static_cast<unsigned char>(taken.answers[at + bytes]) & 0xC0) == 0x80)
      ++bytes;
    values.push_back(taken.answers.substr(at, bytes));
    at += bytes + 1;
  }
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(taken.index.substr(0, 4), "5 1 ");
  EXPECT_EQ(values[1], "[1,2]");
  EXPECT_EQ(joined["5"] + "," + values[0].substr(1), first);
  EXPECT_EQ(joined["9"] + "," + values[2].substr(1), second);
  EXPECT_NE(taken.index.find(",3 0 "), std::string::npos) << taken.index;

  // An array within a piece's size, or one that cannot be cut, goes whole.
  const std::string unended = first.substr(0, first.size() - 1);
  EXPECT_TRUE(box.add(1, true, unended));
  EXPECT_FALSE(box.add(2, true, "[1,2,3]"));
  taken = box.take();
  EXPECT_TRUE(taken.pieces.empty());
  EXPECT_EQ(taken.answers, "[" + unended + ",[1,2,3]]");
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
  // Every id once, in whatever order the threads took turns.
  std::set<long long> ids;
  long long id = 0;
  std::istringstream entries(taken.index);
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream numbers(entry);
    std::vector<long long> n{std::istream_iterator<long long>(numbers), {}};
    ASSERT_TRUE(n.size() == 2 || n.size() == 3) << entry;
    id += n.size() == 3 ? n[0] : 1;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 3249);
  std::string values = "[1";
  for (int i = 1; i < 1000; ++i) values += ",1";
  EXPECT_EQ(taken.answers, values + "]");
}

}  // namespace
}  // namespace reelwright::shell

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
    options.test_commands = [this](const std::string& name, const std::string& args,
                                   const commands::Reply& reply) {
      ran.push_back(name);
      if (name == "t_bytes") reply.resolve("\"a\xff\"");
      if (name == "t_throw") throw std::runtime_error("boom");
      if (name == "t_keep") kept.push_back(reply);
      if (name == "t_nested")
        reply.resolve(calls->answer_batch(args, true) == kNestedReply ? "true" : "false");
      return name.starts_with("t_");
    };
    calls = std::make_unique<PageCalls>(std::move(options));
  }
  static constexpr std::string_view kNestedReply = "[true,null]\n7 1 4\n[\"ab\"]";
};

TEST(PageCalls, AnswersEveryCallOnceInTheBatchsReplyOrLater) {
  PageCallsFixture f;
  const std::string batch =
      R"([1,["render_expression",{"expression":"{n}!","bindings":{"n":"Show"}},)"
      R"({"expression":"{n","bindings":{}}],)"
      R"(["no_such_command",{}],["event:listen",{}],["event:other",{}],)"
      R"(["t_bytes",{}],["t_throw",{}],["t_silent",{}],["t_keep",{}],)"
      R"(["pick_files",{}]])";
  EXPECT_EQ(f.calls->answer_batch(batch, true),
            "[true,null]\n"
            "1 7,0 46,0 35,1 4,0 44,1 4,0 22,0 37,2 0 35\n"
            R"(["Show!","syntax error in expression `{n`: missing '}'",)"
            R"("command no_such_command not found",null,)"
            R"("shell operation event:other is not allowed",)"
            "\"a\xef\xbf\xbd\","
            R"("internal error: boom","the command ended without an answer",)"
            R"("couldn't start the command's task"])");
  // The call answered after the reply goes with the late answers.
  EXPECT_EQ(f.late_signals, 0);
  ASSERT_EQ(f.kept.size(), 1u);
  f.kept[0].resolve("1");
  EXPECT_EQ(f.late_signals, 1);
  AnswerDelivery late = f.calls->take_late();
  EXPECT_EQ(late.answers, "[1]");
  EXPECT_EQ(late.index, "9 1 1");
}

TEST(PageCalls, ABatchWhoseCallsAllAnswerLaterHasABareReply) {
  PageCallsFixture f;
  EXPECT_EQ(f.calls->answer_batch(R"([20,["t_keep",{},{}],["t_keep",{}]])", true), "[true,null]");
  ASSERT_EQ(f.kept.size(), 3u);
  f.kept[2].resolve("3");
  f.kept[0].reject_message("first");
  f.kept[1].resolve("2");
  EXPECT_EQ(f.late_signals, 1);
  AnswerDelivery late = f.calls->take_late();
  EXPECT_EQ(late.answers, R"([3,"first",2])");
  EXPECT_EQ(late.index, "22 1 1,-2 0 7,1 1");
}

TEST(PageCalls, RefusesABatchWholeAndRunsNoneOfIt) {
  PageCallsFixture f;
  EXPECT_EQ(f.calls->answer_batch(R"([1,["t_silent",{}]])", false),
            R"([false,"calls are accepted only from the application's own page"])");
  EXPECT_EQ(f.calls->answer_batch(R"([1,["t_silent",{}],["t_silent"]])", true),
            R"([false,"the batch of calls could not be read"])");
  EXPECT_TRUE(f.ran.empty());
  // The storage kept from a refused batch holds nothing of it.
  EXPECT_EQ(f.calls->answer_batch("[1]", true), "[true,null]");
}

TEST(PageCalls, ABatchArrivingWhileAnotherRunsIsAnsweredApart) {
  PageCallsFixture f;
  const std::string batch = R"([1,["t_nested",[7,["render_expression",)"
                            R"({"expression":"{n}b","bindings":{"n":"a"}}]]],)"
                            R"(["render_expression",{"expression":"x","bindings":{}}]])";
  EXPECT_EQ(f.calls->answer_batch(batch, true), "[true,null]\n1 4,1 3\n[true,\"x\"]");
}

}  // namespace
}  // namespace reelwright::shell
