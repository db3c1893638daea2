#include "application/stores/store_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/temp_dir.h"

namespace reelwright::stores {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

bool accept_all(std::string_view) { return true; }
bool accept_object(std::string_view text) { return text.starts_with("{"); }

TEST(StoreFile, PathOperationCreatesTheWholeFolderChain) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str() + "/a/b/c"};
  EXPECT_EQ(presets_path(app).value(), tmp.str() + "/a/b/c/presets.json");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "a/b/c"));
  EXPECT_EQ(settings_path(app).value(), tmp.str() + "/a/b/c/settings.json");
  EXPECT_EQ(history_file_path(app).value(), tmp.str() + "/a/b/c/history.json");
  EXPECT_FALSE(fs::exists(tmp.path() / "a/b/c/presets.json"));
}

TEST(StoreFile, FolderThatCannotBeCreated) {
  TempDir tmp;
  tmp.write("\xFF", "a file where the folder should be");
  const std::string shown = tmp.str() + "/\xEF\xBF\xBD";
  struct Case {
    std::string folder, error;
  };
  const Case cases[] = {
      {tmp.str() + "/\xFF", "couldn't create " + shown + ": File exists (os error 17)"},
      {tmp.str() + "/\xFF/sub", "couldn't create " + shown + "/sub: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const AppHandle app{.config_dir = c.folder};
    EXPECT_EQ(settings_path(app).error(), c.error);
    EXPECT_EQ(load_store_text(app, StoreFile::Settings), std::nullopt);
    EXPECT_EQ(
        save_store_value(app, StoreFile::Settings, nlohmann::ordered_json::object(), accept_all)
            .error(),
        c.error);
  }
  EXPECT_EQ(tmp.read("\xFF"), "a file where the folder should be");
}

TEST(StoreFile, LoadGivesTextOnlyForReadableUtf8) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str() + "/cfg"};
  EXPECT_EQ(load_store_text(app, StoreFile::Presets), std::nullopt);
  EXPECT_TRUE(fs::is_directory(tmp.path() / "cfg"));
  EXPECT_FALSE(fs::exists(tmp.path() / "cfg/presets.json"));

  tmp.write("cfg/presets.json", "{\"slots\": \"caf\xC3\xA9\"}");
  EXPECT_EQ(load_store_text(app, StoreFile::Presets), "{\"slots\": \"caf\xC3\xA9\"}");
  tmp.write("cfg/presets.json", "{\"slots\": \"caf\xE9\"}");
  EXPECT_EQ(load_store_text(app, StoreFile::Presets), std::nullopt);
  fs::remove(tmp.path() / "cfg/presets.json");
  fs::create_directory(tmp.path() / "cfg/presets.json");
  EXPECT_EQ(load_store_text(app, StoreFile::Presets), std::nullopt);
}

TEST(StoreFile, WrittenLayoutToTheByte) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["text"] = "q\" b\\ \b\t\n\f\r \x01\x1f / \x7f caf\xC3\xA9";
  value["none"] = nullptr;
  value["n"] = 42;
  value["empty_map"] = nlohmann::ordered_json::object();
  value["empty_list"] = nlohmann::ordered_json::array();
  value["list"] = {1, {{"k", "v"}}};
  value["bad"] = "a\xFF";
  EXPECT_EQ(store_text(value),
            "{\n"
            "  \"text\": \"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f / \x7f caf\xC3\xA9\",\n"
            "  \"none\": null,\n"
            "  \"n\": 42,\n"
            "  \"empty_map\": {},\n"
            "  \"empty_list\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": \"v\"\n"
            "    }\n"
            "  ],\n"
            "  \"bad\": \"a\xEF\xBF\xBD\"\n"
            "}");
}

TEST(StoreFile, SaveReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  tmp.write("presets.json", "{\"slots\": {\"1\": \"a much longer old text than the new one\"}}");
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, {{"slots", {{"1", "x"}}}}, accept_object));
  EXPECT_EQ(tmp.read("presets.json"), "{\n  \"slots\": {\n    \"1\": \"x\"\n  }\n}");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(StoreFile, WriteFailureKeepsWhatIsThere) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  fs::create_directory(tmp.path() / "history.json");
  tmp.write("history.json/keep", "x");
  EXPECT_EQ(save_store_value(app, StoreFile::History, nlohmann::ordered_json::array(), accept_all)
                .error(),
            "couldn't write " + tmp.str() + "/history.json: Is a directory (os error 21)");
  EXPECT_EQ(tmp.read("history.json/keep"), "x");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(StoreFile, UnreadableFileIsSetAsideBeforeTheFirstSave) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  const nlohmann::ordered_json value = {{"slots", nlohmann::ordered_json::object()}};
  const std::string written = "{\n  \"slots\": {}\n}";

  tmp.write("presets.json", "[hand edit, broken");
  tmp.write("presets.json.unreadable", "an older one");
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json.unreadable"), "[hand edit, broken");
  EXPECT_EQ(tmp.read("presets.json"), written);

  // Not UTF-8: set aside as well, byte for byte.
  tmp.write("presets.json", "{\xFF}");
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json.unreadable"), "{\xFF}");

  // A readable file is simply replaced; the set-aside copy stays as it was.
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json.unreadable"), "{\xFF}");
  EXPECT_EQ(tmp.read("presets.json"), written);
}

}  // namespace
}  // namespace reelwright::stores
