#include "application/commands/table.h"

#include <gtest/gtest.h>

#include <set>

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
    answer_list(call, rows);
    EXPECT_EQ(answered, json::compact_text(Json(rows)));
  }
}

}  // namespace
}  // namespace reelwright::commands
