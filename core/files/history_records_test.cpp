/*
 * Checks that batches turned into history text read back as the same records, that a text with one
 * bad member is refused whole, and that the direct writer agrees byte for byte with the JSON
 * library. Batches go through to_json or history_text, parse_history takes the text back, and the
 * outcome is compared as fields, as JSON trees or as text written a second time. The tests share
 * no state, so their order is free. A parsed result is asserted before it is dereferenced, since a
 * refused text leaves only an error to print.
 */
#include "core/files/history_records.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/json_text.h"

namespace reelwright::files {
namespace {

TEST(HistoryRecords, WritesAndReadsBackInDeclaredOrder) {
  // The second timestamp is the largest a uint64 holds, which a signed or floating-point step on
  // the way would change; its batch also has no entries.
  const std::vector<HistoryBatch> batches = {
      {"batch-2", 2, RenameAction::Symlink, {{"/a \"q\"\t", "/b\n"}}},
      {"batch-1", 18446744073709551615ull, RenameAction::Copy, {}},
  };
  const auto text = to_json(batches).dump();
  // A raw string, so \" and \t here are the two-character JSON escapes the text must hold, not a
  // quote and a tab.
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

// Unknown members are tried at both levels, with a null in the batch and an array in the entry,
// since neither value may count as a wrong type.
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
    // Comparing the trees checks id, time, action and the order of entries at once.
    EXPECT_EQ(to_json(*back), to_json(batches)) << text;
  }
}

TEST(HistoryRecords, AnyBadMemberMakesTheWholeTextUnreadable) {
  const char* good_entry = R"({"source":"s","newPath":"n"})";
  // The empty text is refused too, rather than read as an empty history. 18446744073709551616 is
  // one past the largest uint64, and -0 is refused for its sign although its value is zero.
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
  // 0x01 and 0x1f are control characters that JSON must escape; 0x7f lies just outside that range,
  // and 0xFF occurs in no valid UTF-8.
  const std::string specials[] = {"\"", "\\", "\x01", "\x1f", "\n", "\x7f", "\xC3\xA9", "\xFF"};
  for (const std::string& special : specials) {
    // Offsets 0 to 17 span two whole words and the start of a third. At 7 the two bytes of é are
    // bytes 7 and 8 of the path, on either side of a word boundary.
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
      // Texts are compared, not paths: a path with 0xFF cannot come back unchanged, but writing
      // what was read must change nothing more.
      EXPECT_EQ(history_text(*back, HistoryLayout::Store), store);
    }
  }
}

// A history written in pieces is history_text's very text, with or without
// a budget that leaves batches out.
TEST(HistoryRecords, TextWrittenInPiecesIsTheWholeText) {
  std::vector<HistoryBatch> batches = {{"batch-3", 3, RenameAction::Copy, {{"/a\"", "/b"}}},
                                       {"batch-2", 2, RenameAction::Move, {}},
                                       {"batch-1", 1, RenameAction::Move, {}}};
  // Far beyond one piece.
  for (int i = 0; i < 5000; ++i)
    batches[1].entries.push_back({"/media/" + std::string(100, 'a') + std::to_string(i), "/n"});
  for (const auto layout : {HistoryLayout::Store, HistoryLayout::Compact}) {
    // The first budget is the largest size_t, so nothing is left out. At 100 bytes the middle
    // batch cannot fit, which leaves only the newest.
    for (const std::size_t budget : {std::size_t(-1), std::size_t{100}}) {
      const std::string whole = history_text(batches, layout, budget);
      std::string pieces;
      int handed = 0;
      ASSERT_TRUE(write_history_text(batches, layout, budget, [&](std::string_view piece) {
        pieces.append(piece);
        ++handed;
        return true;
      }));
      EXPECT_EQ(pieces, whole);
      // With the small budget the text is one short batch, so the number of pieces proves nothing
      // there.
      if (budget == std::size_t(-1)) {
        EXPECT_GT(handed, 2);
      }
    }
  }
  // A sink that refuses its first piece must make the whole write report failure.
  EXPECT_FALSE(write_history_text(batches, HistoryLayout::Store, std::size_t(-1),
                                  [](std::string_view) { return false; }));
}

}  // namespace
}  // namespace reelwright::files
