#include "application/shell/answer_outbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "application/commands/table.h"
#include "application/shell/delivery_arguments.h"

namespace reelwright::shell {
namespace {

// The values of a delivery's text, a line each, as the page reads them when
// the whole does not read.
std::vector<std::string> lines_of(const std::string& answers) {
  std::vector<std::string> values;
  std::istringstream lines(answers);
  for (std::string line; std::getline(lines, line, '\n');)
    values.push_back(line.substr(values.empty() ? 1 : 0, line.size() - (values.empty() ? 2 : 1)));
  return values;
}

TEST(AnswerOutbox, AnswersGoOutTogetherInOrderALineEach) {
  AnswerOutbox box;
  EXPECT_EQ(box.take().answers, "");
  EXPECT_TRUE(box.add(3, true, R"("Show - 1x02")"));
  EXPECT_FALSE(box.add(1, false, R"("syntax error in expression `{n`: missing '}'")"));
  EXPECT_FALSE(box.add(2, true, "[1,\n2]"));
  EXPECT_FALSE(box.add(4, true, "{\"a\":\"b\nc\"}"));
  AnswerDelivery taken = box.take();
  // A raw line feed in an answer is white space to JSON, or makes it
  // unreadable: as a carriage return it is still that, and frames nothing.
  EXPECT_EQ(taken.answers,
            "[\"Show - 1x02\",\n\"syntax error in expression `{n`: missing '}'\",\n[1,\r2],\n"
            "{\"a\":\"b\rc\"}]");
  EXPECT_EQ(lines_of(taken.answers),
            (std::vector<std::string>{R"("Show - 1x02")",
                                      R"("syntax error in expression `{n`: missing '}'")",
                                      "[1,\r2]", "{\"a\":\"b\rc\"}"}));
  // An entry carries its id's step only where the ids do not go on by one.
  EXPECT_EQ(taken.index, "3 1,-2 0,1,2 1");
  EXPECT_EQ(box.take().answers, "");
  // A delivery's steps start afresh.
  EXPECT_TRUE(box.add(1, true, "[]"));
  taken = box.take();
  EXPECT_EQ(taken.answers, "[[]]");
  EXPECT_EQ(taken.index, "1");
}

TEST(AnswerOutbox, AnAnswerThatIsNotUtf8ComesOutAsUtf8) {
  AnswerOutbox box;
  box.add(1, true, "\"a\xff\xc3\"");
  box.add(2, true, "\"\xed\xa0\x80\"");  // an encoded surrogate
  box.add(3, false, "\"\xf0\x9f\x8e\xac\xc3\xa9\"");
  AnswerDelivery taken = box.take();
  EXPECT_EQ(taken.answers,
            "[\"a\xef\xbf\xbd\xef\xbf\xbd\",\n"
            "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\n"
            "\"\xf0\x9f\x8e\xac\xc3\xa9\"]");
  EXPECT_EQ(taken.index, "1,1,0");
}

// A list's answer as its writer gives it, with its cuts.
struct ListAnswer {
  std::string json;
  commands::AnswerCuts cuts;
};

// With `head`, the list is the last member of an object that opens with it,
// as the episode browser writes its answer.
ListAnswer list_of(int count, const std::string& tag, const std::string& head = "") {
  commands::ListText list;
  if (!head.empty()) {
    list.text = head;
    list.cuts.push_back(list.text.size());
    list.text += '[';
    list.piece_start = list.text.size();
  }
  for (int i = 0; i < count; ++i) {
    if (i > 0) list.separate();
    list.text += R"({"path":"/f/)" + tag + std::to_string(i) + R"(,]} \"[{\u2028","n":[)" +
                 std::to_string(i) + "],\"t\":\"\xC3\xA9\"}";
  }
  list.text += head.empty() ? "]" : "]}";
  return {std::move(list.text), std::move(list.cuts)};
}

// Each piece as the page gets it, its call's id and its text, in order.
std::vector<std::pair<std::string, std::string>> pieces_of(const AnswerDelivery& taken) {
  std::vector<std::pair<std::string, std::string>> pieces;
  for (const AnswerPiece& form : taken.pieces) {
    GVariant* v = g_variant_ref_sink(piece_arguments(form));
    EXPECT_EQ(g_variant_get_data(v), form.buffer->data() + form.offset);
    const char* text = nullptr;
    const char* id = nullptr;
    EXPECT_TRUE(g_variant_lookup(v, "text", "&s", &text));
    EXPECT_TRUE(g_variant_lookup(v, "id", "&s", &id));
    pieces.emplace_back(id ? id : "", text ? text : "");
    g_variant_unref(v);
  }
  return pieces;
}

TEST(AnswerOutbox, AListsAnswerIsHandedOverInPiecesAtItsCutsAheadOfItsLastPart) {
  const ListAnswer first = list_of(30000, "a");
  const ListAnswer second = list_of(12000, "b");
  ASSERT_GE(second.cuts.size(), 2u);
  AnswerOutbox box;
  EXPECT_TRUE(box.add(5, true, first.json, first.cuts));
  EXPECT_FALSE(box.add(6, true, "[1,2]"));
  EXPECT_FALSE(box.add(9, false, second.json, second.cuts));
  AnswerDelivery taken = box.take();

  // Each piece as the page gets it: its call's id and its elements.
  std::vector<std::string> ids;
  std::map<std::string, std::string> joined;
  for (const auto& [id, piece] : pieces_of(taken)) {
    // An array of its own elements.
    ASSERT_TRUE(piece.starts_with('[') && piece.ends_with(']')) << piece.substr(0, 40);
    if (ids.empty() || ids.back() != id) ids.push_back(id);
    joined[id] += joined[id].empty() ? "[" : ",";
    joined[id] += piece.substr(1, piece.size() - 2);
  }
  // In order, a call's pieces together, one for each of its cuts.
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "9"}));
  EXPECT_EQ(taken.pieces.size(), first.cuts.size() + second.cuts.size());

  // The answers hold each call's last part: with its pieces, the whole text.
  const std::vector<std::string> values = lines_of(taken.answers);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(taken.index, "5 1,1,3 0");
  EXPECT_EQ(values[1], "[1,2]");
  EXPECT_EQ(joined["5"] + "," + values[0].substr(1), first.json);
  EXPECT_EQ(joined["9"] + "," + values[2].substr(1), second.json);
}

TEST(AnswerOutbox, AnObjectsAnswerIsCutInTheListThatEndsIt) {
  // A head long enough that the first piece's form starts inside it, with
  // brackets and commas of its own that are no cuts.
  const std::string head = R"({"status":"found","seriesName":"A, [long] name)" +
                           std::string(300, 'x') + R"(","episodes":)";
  const ListAnswer found = list_of(12000, "e", head);
  ASSERT_GE(found.cuts.size(), 3u);
  AnswerOutbox box;
  EXPECT_TRUE(box.add(1, true, "[7]"));
  EXPECT_FALSE(box.add(4, true, found.json, found.cuts));
  AnswerDelivery taken = box.take();

  std::string joined;
  for (const auto& [id, text] : pieces_of(taken)) {
    EXPECT_EQ(id, "4");
    ASSERT_TRUE(text.starts_with('[') && text.ends_with(']')) << text.substr(0, 40);
    joined += joined.empty() ? "" : ",";
    joined += text.substr(1, text.size() - 2);
  }
  // One piece for each comma cut, then the last part: the object with the
  // elements after the last cut.
  EXPECT_EQ(taken.pieces.size(), found.cuts.size() - 1);
  const std::vector<std::string> values = lines_of(taken.answers);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], "[7]");
  ASSERT_TRUE(values[1].starts_with(head + "[")) << values[1].substr(0, 40);
  EXPECT_EQ(head + "[" + joined + "," + values[1].substr(head.size() + 1), found.json);
}

TEST(AnswerOutbox, AnAnswerWhoseCutsNoLongerHoldGoesWhole) {
  ListAnswer list = list_of(12000, "c");
  const ListAnswer object = list_of(12000, "o", R"({"a":[1,2],"list":)");
  const std::string ends_apart = list.json.substr(0, list.json.size() - 1);
  std::string rewritten = list.json;
  rewritten[10] = '\xff';  // replaced by three bytes: the cuts move
  const struct {
    std::string json;
    commands::AnswerCuts cuts;
  } cases[] = {
      {ends_apart, list.cuts},
      {rewritten, list.cuts},
      {list.json, {list.cuts[1], list.cuts[0]}},
      {list.json, {list.cuts[0] + 1}},
      {list.json, {list.json.size() - 1}},
      {"[1,2]", {2, 2}},
      {"[1,2]", {0}},
      // An object's: its list's bracket missed or alone, one that does not
      // end in a list; a list's own bracket as a cut.
      {object.json, {object.cuts[0] + 1, object.cuts[1]}},
      {object.json, {object.cuts[0]}},
      {object.json, {6, object.cuts[1]}},
      {list.json, {0, list.cuts[0]}},
      {R"({"a":[1,2],"b":3})", {5, 7}},
  };
  for (const auto& c : cases) {
    AnswerOutbox box;
    box.add(1, true, c.json, c.cuts);
    AnswerDelivery taken = box.take();
    EXPECT_TRUE(taken.pieces.empty()) << c.json.substr(0, 20);
    EXPECT_EQ(taken.answers.size(), c.json.size() + (c.json == rewritten ? 4 : 2));
  }
}

TEST(AnswerOutbox, AnswersFromManyThreadsAreAllDelivered) {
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
    ASSERT_TRUE(n.size() == 1 || n.size() == 2) << entry;
    id += n.size() == 2 ? n[0] : 1;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 3249);
  std::string values = "[1";
  for (int i = 1; i < 1000; ++i) values += ",\n1";
  EXPECT_EQ(taken.answers, values + "]");
}

}  // namespace
}  // namespace reelwright::shell
