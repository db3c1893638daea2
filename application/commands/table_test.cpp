/*
 * Checks the table of commands and the writer of list answers. The first test holds the rows
 * against a fixed set of names that must run asynchronously. The other two hand answer_list a
 * CommandCall whose Reply stores what it gets in local variables, then compare the text with
 * json::compact_text of the same rows and, for a long list, follow the reported cuts through it.
 */
#include "application/commands/table.h"

#include <gtest/gtest.h>

#include <set>

#include "core/json/json.h"

namespace reelwright::commands {
namespace {

TEST(CommandTable, HoldsEveryCommandOnceWithItsWayOfRunning) {
  const std::set<std::string_view> asynchronous = {
      "execute_rename", "expand_dropped_paths", "probe_media_files", "compute_checksums",
      "compute_naming_hashes", "verify_checksum_file", "pick_files", "pick_folder",
      "save_checksum_file", "export_text_list", "fetch_metadata", "fetch_movie_metadata",
      "browse_episodes", "search_subtitles", "download_subtitle",
      // A long history takes long to read: never on the window's main loop.
      "list_rename_history"};
  const auto& rows = command_table().rows();
  std::set<std::string_view> names;
  for (const auto& row : rows) {
    EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    EXPECT_EQ(row.asynchronous, asynchronous.contains(row.name)) << row.name;
    EXPECT_NE(row.run, nullptr) << row.name;
  }
  EXPECT_EQ(rows.size(), 43u);
  // The loop above only visits rows, so a name in the set that the table lacks would go unnoticed
  // without this.
  for (auto name : asynchronous) EXPECT_TRUE(names.contains(name)) << name;
}

TEST(AnswerList, GivesTheTextOfTheWholeArray) {
  using Json = nlohmann::ordered_json;
  const std::vector<std::vector<Json>> lists = {
      {},
      {Json{{"path", "/a"}}},
      {Json{{"path", "/a"}, {"ext", ""}}, Json(nullptr), Json::array(), Json{{"name", "b\xff"}}},
  };
  for (const auto& rows : lists) {
    std::string answered;
    CommandCall call{.name = "x",
                     .arguments_json = "{}",
                     .app = {},
                     .reply = Reply([&](bool, std::string json) { answered = std::move(json); })};
    // The reply has to run before answer_list returns: its lambda writes to a local of this round,
    // which is read on the next line.
    answer_list(call, rows);
    EXPECT_EQ(answered, json::compact_text(Json(rows)));
  }
}

TEST(AnswerList, MarksItsCutsBetweenElementsAPieceApart) {
  using Json = nlohmann::ordered_json;
  // Strings with commas and brackets in them: only the array's own commas
  // are cuts.
  for (const int count : {10, 20000}) {
    std::vector<Json> rows;
    for (int i = 0; i < count; ++i)
      rows.push_back(Json{{"path", "/f/" + std::to_string(i) + ",]} [{\u00e9"}, {"n", {i}}});
    std::string answered;
    AnswerCuts cuts;
    CommandCall call{.name = "x",
                     .arguments_json = "{}",
                     .app = {},
                     .reply = Reply([&](bool, std::string json, AnswerCuts c) {
                       answered = std::move(json);
                       cuts = std::move(c);
                     })};
    answer_list(call, rows);
    ASSERT_EQ(answered, json::compact_text(Json(rows)));
    if (count == 10) {
      EXPECT_TRUE(cuts.empty());
      continue;
    }
    ASSERT_GE(cuts.size(), 2u);
    // Each piece is whole elements, a piece's size and less than one more.
    std::size_t from = 1, elements = 0;
    for (std::size_t at = 0; at <= cuts.size(); ++at) {
      // A cut is the position of a comma between two elements. In [1,2,3] with a cut at 4, the
      // pieces are 1,2 (from 1 to 4) and 3 (from 5 to 6), the last one ending before the closing
      // bracket.
      const std::size_t to = at < cuts.size() ? cuts[at] : answered.size() - 1;
      const std::string piece = answered.substr(from, to - from);
      auto read = json::parse("[" + piece + "]");
      ASSERT_TRUE(read) << at;
      elements += read->items.size();
      if (at < cuts.size()) {
        EXPECT_GE(piece.size(), kAnswerPieceSize);
        // An element and its comma take around 40 bytes, so a piece that stops at the first comma
        // past the size stays within 100 of it.
        EXPECT_LT(piece.size(), kAnswerPieceSize + 100);
      }
      from = to + 1;
    }
    EXPECT_EQ(elements, rows.size());
  }
}

}  // namespace
}  // namespace reelwright::commands
