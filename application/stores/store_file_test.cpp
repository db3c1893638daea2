#include "application/stores/store_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "application/stores/presets.h"
#include "application/stores/settings.h"
#include "tests/host/child_process.h"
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

// The set-aside copies of presets.json, oldest name first, with their content.
std::vector<std::pair<std::string, std::string>> set_aside_copies(const TempDir& tmp) {
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("presets.json.unreadable-"))
      copies.emplace_back(name, e.is_regular_file() ? tmp.read(name) : "(" + name + ")");
  }
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a < b;
  });
  return copies;
}

TEST(StoreFile, EveryUnreadableFileIsSetAsideUnderANameOfItsOwn) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  const nlohmann::ordered_json value = {{"slots", nlohmann::ordered_json::object()}};
  const std::string written = "{\n  \"slots\": {}\n}";

  tmp.write("presets.json.unreadable", "an older one, by another hand");
  tmp.write("presets.json", "[hand edit, broken");
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json"), written);
  // Not UTF-8, and within the same second: set aside as well, byte for byte.
  tmp.write("presets.json", "{\xFF}");
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
  // A readable file is simply replaced.
  ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json"), written);

  const auto copies = set_aside_copies(tmp);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].second, "[hand edit, broken");
  EXPECT_EQ(copies[1].second, "{\xFF}");
  // "presets.json.unreadable-20261216T131834Z", then "...Z-2" within one second.
  const std::string& first = copies[0].first;
  ASSERT_EQ(first.size(), std::string("presets.json.unreadable-20261216T131834Z").size()) << first;
  EXPECT_EQ(first.back(), 'Z');
  EXPECT_TRUE(copies[1].first == first + "-2" || copies[1].first.size() == first.size())
      << copies[1].first;
  EXPECT_EQ(tmp.read("presets.json.unreadable"), "an older one, by another hand");
}

// Opening a FIFO or reading a device without a bound would hang start-up or
// eat memory; each reads as the default instead, and a save puts a store file
// in its place without touching what a link named.
TEST(StoreFile, WhatIsNoRegularFileLoadsAsTheDefault) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  const std::string store = tmp.str() + "/presets.json";
  const std::string fifo = tmp.str() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string name;
    std::function<void()> make;
    bool set_aside;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }, true},
      {"a link to a FIFO", [&] { fs::create_symlink(fifo, store); }, true},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", store); }, false},
      {"a folder", [&] { fs::create_directory(store); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_EQ(load_store_text(app, StoreFile::Presets), std::nullopt);
    EXPECT_EQ(read_store_file(store), std::nullopt);
    if (c.set_aside) {
      const nlohmann::ordered_json value = {{"slots", nlohmann::ordered_json::object()}};
      ASSERT_TRUE(save_store_value(app, StoreFile::Presets, value, accept_object));
      EXPECT_EQ(load_store_text(app, StoreFile::Presets), "{\n  \"slots\": {}\n}");
      EXPECT_EQ(set_aside_copies(tmp).size(), 1u);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    for (const auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename() != "fifo") fs::remove_all(e.path());
  }
}

// A lock file this account cannot open at all: the stores are read (a save
// replaces a file whole, so a read needs no lock), but never changed.
TEST(StoreFile, AStoreThatCannotBeLockedIsNeverChanged) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  fs::permissions(tmp.path(), fs::perms::all);
  tmp.write("presets.json", "{\"slots\": {\"1\": \"{n}\"}}");
  for (const char* lock : {"presets.json.lock", "settings.json.lock"}) {
    tmp.write(lock, "");
    fs::permissions(tmp.path() / lock, fs::perms::none);
  }
  const auto denied = [&](const char* store) {
    return fmt::format(
        "couldn't lock {0}/{1}: couldn't open {0}/{1}.lock: Permission denied (os error 13)",
        tmp.str(), store);
  };
  const pid_t child = testing::start_child([&] {
    if (!testing::drop_root()) return 99;
    auto error_of = [](const Status& s) { return s ? std::string("saved") : s.error(); };
    if (error_of(save_preset(app, "2", "{t}")) != denied("presets.json")) return 1;
    if (error_of(delete_preset(app, "1")) != denied("presets.json")) return 2;
    if (error_of(save_theme(app, "ocean")) != denied("settings.json")) return 3;
    if (list_presets(app).size() != 1) return 4;
    return 0;
  });
  EXPECT_EQ(testing::wait_child(child), 0);
  EXPECT_EQ(tmp.read("presets.json"), "{\"slots\": {\"1\": \"{n}\"}}");
  EXPECT_FALSE(fs::exists(tmp.path() / "settings.json"));
}

}  // namespace
}  // namespace reelwright::stores
