#include "core/files/history_records.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/json_text.h"

namespace reelwright::files {
namespace {

TEST(HistoryRecords, WritesAndReadsBackInDeclaredOrder) {
  const std::vector<HistoryBatch> batches = {
      {"batch-2", 2, RenameAction::Symlink, {{"/a \"q\"\t", "/b\n"}}},
      {"batch-1", 18446744073709551615ull, RenameAction::Copy, {}},
  };
  const auto text = to_json(batches).dump();
  const std::string head =
      R"([{"id":"batch-2","timestamp":2,"action":"symlink","entries":[{"source":"/a \"q\"\t)";
  EXPECT_EQ(text.substr(0, head.size()), head);
  auto back = parse_history(text);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].entries[0].source, "/a \"q\"\t");
  EXPECT_EQ((*back)[0].entries[0].new_path, "/b\n");
  EXPECT_EQ((*back)[1].timestamp, 18446744073709551615ull);
  EXPECT_EQ((*back)[1].action, RenameAction::Copy);
}

TEST(HistoryRecords, ExtraKeysAreSkipped) {
  auto back = parse_history(
      R"([{"x":null,"id":"b","timestamp":1,"action":"move","entries":[{"source":"s","newPath":"n","y":[1]}]}])");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ((*back)[0].entries[0].new_path, "n");
}

// What the program writes is read back by a reader of that shape alone;
// anything else by the field tables. Both give the same records.
TEST(HistoryRecords, EveryShapeOfOneHistoryReadsTheSame) {
  const std::vector<HistoryBatch> batches = {
      {"batch-2", 2, RenameAction::Move, {{"/m/caf\xC3\xA9.mkv", "/m/b.mkv"}, {"/m/c", "/m/d"}}},
      {"batch-1", 0, RenameAction::Copy, {}},
  };
  const std::string texts[] = {
      history_text(batches, HistoryLayout::Store),
      history_text(batches, HistoryLayout::Compact),
      // Other member orders, an escape, an unknown member.
      R"([{"entries":[{"newPath":"/m/b.mkv","source":"/m/caf\u00e9.mkv"},{"source":"/m/c","newPath":"/m/d"}],)"
      R"("action":"move","timestamp":2,"id":"batch-2"},)"
      R"({"id":"batch-1","timestamp":0,"action":"copy","entries":[],"note":{"a":[1.5]}}])",
  };
  for (const auto& text : texts) {
    auto back = parse_history(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(to_json(*back), to_json(batches)) << text;
  }
}

TEST(HistoryRecords, AnyBadMemberMakesTheWholeTextUnreadable) {
  const char* good_entry = R"({"source":"s","newPath":"n"})";
  const std::string bad[] = {
      "",
      "{}",
      R"([{"timestamp":1,"action":"move","entries":[]}])",
      R"([{"id":"b","id":"c","timestamp":1,"action":"move","entries":[]}])",
      R"([{"id":null,"timestamp":1,"action":"move","entries":[]}])",
      R"([{"id":"b","timestamp":-1,"action":"move","entries":[]}])",
      R"([{"id":"b","timestamp":1.0,"action":"move","entries":[]}])",
      R"([{"id":"b","timestamp":-0,"action":"move","entries":[]}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":{}}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[],"entries":[]}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[{"source":"s","newPath":"n","source":"t"}]}])",
      R"([{"id":"b","timestamp":"1","action":"move","entries":[]}])",
      R"([{"id":"b","timestamp":1,"action":"Move","entries":[]}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[{"source":"s"}]}])",
      std::string(R"([{"id":"b","timestamp":1,"action":"move","entries":[)") + good_entry +
          R"(,{"source":"s","newPath":1}]}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[]},1])",
      R"([] x)",
      // Fine but for one byte, in the shape the program writes.
      "[\n  {\n    \"id\": \"b\",\n    \"timestamp\": 01,\n    \"action\": \"move\",\n    "
      "\"entries\": []\n  }\n]",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[{"source":"s\x01","newPath":"n"}]}])",
      R"([{"id":"b","timestamp":18446744073709551616,"action":"move","entries":[]}])",
      "[{\"id\":\"b\xFF\",\"timestamp\":1,\"action\":\"move\",\"entries\":[]}]",
      "\xEF\xBB\xBF[]",
  };
  for (const auto& text : bad) EXPECT_FALSE(parse_history(text)) << text;
}

// The writer and the shape reader look at paths eight bytes at a time: a
// byte to escape, or one past ASCII, reads and writes alike wherever it falls
// in a word, and the text is the very one the JSON library writes.
TEST(HistoryRecords, EveryByteReadsAndWritesAlikeWhereverItFalls) {
  const std::string specials[] = {"\"", "\\", "\x01", "\x1f", "\n", "\x7f", "\xC3\xA9", "\xFF"};
  for (const std::string& special : specials) {
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string path = std::string(at, 'a') + special + std::string(20 - at, 'b');
      const std::vector<HistoryBatch> batches = {
          {"batch-1", 1, RenameAction::Move, {{path, "/n"}, {"/s", path}}}};
      const auto store = history_text(batches, HistoryLayout::Store);
      SCOPED_TRACE(store);
      EXPECT_EQ(store, json::store_text(to_json(batches)));
      EXPECT_EQ(history_text(batches, HistoryLayout::Compact),
                json::compact_text(to_json(batches)));
      auto back = parse_history(store);
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ(history_text(*back, HistoryLayout::Store), store);
    }
  }
}

// A history written in pieces is history_text's very text, and each span
// holds its batch's object.
TEST(HistoryRecords, TextWrittenInPiecesIsTheWholeText) {
  std::vector<HistoryBatch> batches = {{"batch-3", 3, RenameAction::Copy, {{"/a\"", "/b"}}},
                                       {"batch-2", 2, RenameAction::Move, {}},
                                       {"batch-1", 1, RenameAction::Move, {}}};
  // Far beyond one piece.
  for (int i = 0; i < 5000; ++i)
    batches[1].entries.push_back({"/media/" + std::string(100, 'a') + std::to_string(i), "/n"});
  for (const auto layout : {HistoryLayout::Store, HistoryLayout::Compact}) {
    for (const std::size_t budget : {std::size_t(-1), std::size_t{100}}) {
      const std::string whole = history_text(batches, layout, budget);
      std::string pieces;
      int handed = 0;
      const auto spans = write_history_text(batches, layout, budget, [&](std::string_view piece) {
        pieces.append(piece);
        ++handed;
        return true;
      });
      ASSERT_TRUE(spans);
      EXPECT_EQ(pieces, whole);
      ASSERT_EQ(spans->size(), budget == 100 ? 1u : 3u);
      for (std::size_t i = 0; i < spans->size(); ++i) {
        const auto text = whole.substr((*spans)[i].begin, (*spans)[i].end - (*spans)[i].begin);
        EXPECT_EQ(text, history_text({batches[i]}, layout)
                            .substr(layout == HistoryLayout::Store ? 4 : 1, text.size()));
      }
      if (budget == std::size_t(-1)) {
        EXPECT_GT(handed, 2);
      }
    }
  }
  EXPECT_FALSE(write_history_text(batches, HistoryLayout::Store, std::size_t(-1),
                                  [](std::string_view) { return false; }));
}

// A batch put in front of a stored text, whose batches are taken over as they
// stand, gives history_text's text of the batch and those it keeps: within
// the 50 batches and the byte budget.
TEST(HistoryRecords, ABatchInFrontOfAStoredTextIsTheWholeText) {
  const HistoryBatch newest{"batch-9", 9, RenameAction::Move, {{"/new\tab\t", "/caf\xC3\xA9"}}};
  const HistoryBatch other{"batch-1", 1, RenameAction::Symlink, {{"/s", "/n\x01"}}};
  const std::size_t unbounded = std::size_t(-1);
  struct Case {
    const char* name;
    std::size_t stored;
    std::size_t budget;  // 0: room for the newest and one stored batch
    std::size_t kept;
  } cases[] = {{"nothing stored", 0, unbounded, 1}, {"one", 1, unbounded, 2},
               {"49: all stay", 49, unbounded, 50}, {"50: the oldest goes", 50, unbounded, 50},
               {"the budget keeps two", 5, 0, 2},   {"the budget keeps only the newest", 3, 1, 1}};
  const std::size_t one_size = history_text({newest}, HistoryLayout::Store).size() +
                               history_text({other}, HistoryLayout::Store).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HistoryBatch> old(c.stored, other);
    for (std::size_t i = 0; i < old.size(); ++i) old[i].id += std::to_string(i);
    const std::size_t budget = c.budget == 0 ? one_size + 60 : c.budget;
    std::string stored_text;
    const auto stored =
        write_history_text(old, HistoryLayout::Store, unbounded, [&](std::string_view p) {
          stored_text.append(p);
          return true;
        });
    ASSERT_TRUE(stored);
    std::string text;
    const auto spans = write_history_text_before(
        newest, *stored, budget,
        [&](std::string_view p) {
          text.append(p);
          return true;
        },
        [&](std::uint64_t begin, std::uint64_t end) {
          text.append(stored_text, begin, end - begin);
          return true;
        });
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->size(), c.kept);
    std::vector<HistoryBatch> all = old;
    all.insert(all.begin(), newest);
    keep_newest(all);
    const std::string whole = history_text(all, HistoryLayout::Store, budget);
    EXPECT_EQ(text, whole);
    // The spans are the ones the whole text's writer gives.
    EXPECT_EQ(*spans, *write_history_text(all, HistoryLayout::Store, budget,
                                          [](std::string_view) { return true; }));
  }
}

}  // namespace
}  // namespace reelwright::files
