#include "core/files/history_records.h"

#include <gtest/gtest.h>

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
      R"([{"id":"b","timestamp":"1","action":"move","entries":[]}])",
      R"([{"id":"b","timestamp":1,"action":"Move","entries":[]}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[{"source":"s"}]}])",
      std::string(R"([{"id":"b","timestamp":1,"action":"move","entries":[)") + good_entry +
          R"(,{"source":"s","newPath":1}]}])",
      R"([{"id":"b","timestamp":1,"action":"move","entries":[]},1])",
      R"([] x)",
  };
  for (const auto& text : bad) EXPECT_FALSE(parse_history(text)) << text;
}

}  // namespace
}  // namespace reelwright::files
