/*
 * Runs the store commands by name through call_command and compares their answers as JSON text.
 * Each test gets its own fixture with temporary folders, so no files are shared between tests,
 * while the calls inside one test build on each other: a save comes before the getter that reads
 * it back. The files are checked too, to show that defaults and refusals write nothing and that a
 * saved token does not appear in settings.json as plain text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "application/runtime.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using reelwright::testing::call_command;
using reelwright::testing::TempDir;

struct Fixture : ::testing::Test {
  TempDir config, data;
  // Listing the history runs as a task, so the handle needs a runtime.
  Runtime runtime;
  // Declared last because members are built in order: this initializer takes the runtime's address
  // and both folders' paths.
  AppHandle app{.runtime = &runtime, .config_dir = config.str(), .data_dir = data.str()};

  // Runs a command that must succeed and returns its JSON text. The count of answers catches a
  // handler that replies twice. EXPECT is used because ASSERT cannot appear in a function that
  // returns a value.
  std::string ok(const std::string& name, const std::string& args = "{}") {
    auto a = call_command(app, name, args);
    EXPECT_TRUE(a.handled && a.ok) << name << " " << args << " -> " << a.json;
    EXPECT_EQ(a.answers, 1);
    return a.json;
  }
  // `handled` is checked as well, so a misspelt command name does not pass for a refusal.
  std::string rejected(const std::string& name, const std::string& args) {
    auto a = call_command(app, name, args);
    EXPECT_TRUE(a.handled && !a.ok) << name << " " << args << " -> " << a.json;
    return a.json;
  }
};

using StoreCommands = Fixture;

TEST_F(StoreCommands, DefaultsWithoutAnyFile) {
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"get_theme", "null"},
      {"get_tmdb_token", "false"},
      {"get_omdb_api_key", "false"},
      {"get_opensubtitles_api_key", "false"},
      {"get_opensubtitles_username", "null"},
      {"has_opensubtitles_password", "false"},
      {"get_tv_metadata_source", R"("tmdb")"},
      {"get_movie_metadata_source", R"("tmdb")"},
      {"get_last_naming_scheme", "null"},
      {"get_last_movie_naming_scheme", "null"},
      {"list_presets", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ok(c.command), c.answer) << c.command;
  // Asking for defaults must not create the settings file.
  EXPECT_FALSE(std::filesystem::exists(config.path() / "settings.json"));
}

TEST_F(StoreCommands, SettersAndGettersRoundTrip) {
  // The theme loses its outer spaces on the way into the store, as the getter shows.
  EXPECT_EQ(ok("save_theme", R"({"theme":"  ocean "})"), "null");
  EXPECT_EQ(ok("get_theme"), R"("ocean")");
  ok("save_tmdb_token", R"({"token":" secret-token "})");
  // The page learns only that a token is stored.
  EXPECT_EQ(ok("get_tmdb_token"), "true");
  // The search leaves out the spaces sent around the token, so it would find the token trimmed or
  // not.
  EXPECT_EQ(config.read("settings.json").find("secret-token"), std::string::npos);
  // The last naming scheme keeps its outer spaces, unlike a preset: "  {n}  " saved to slot 3
  // below is listed as "{n}".
  ok("save_last_naming_scheme", R"({"expression":" {n} "})");
  EXPECT_EQ(ok("get_last_naming_scheme"), R"(" {n} ")");
  ok("save_opensubtitles_login", R"({"username":"me","password":"pw"})");
  EXPECT_EQ(ok("get_opensubtitles_username"), R"("me")");
  EXPECT_EQ(ok("has_opensubtitles_password"), "true");
  ok("save_tv_metadata_source", R"({"source":{"tvmaze":null}})");
  EXPECT_EQ(ok("get_tv_metadata_source"), R"("tvmaze")");
  ok("save_preset", R"({"slot":"3","expression":"  {n}  "})");
  EXPECT_EQ(ok("list_presets"), R"({"3":"{n}"})");
  // Deleting a slot that holds nothing succeeds and leaves slot 3 as it was.
  ok("delete_preset", R"({"slot":"5"})");
  EXPECT_EQ(ok("list_presets"), R"({"3":"{n}"})");
}

// Refusals come from two stages: a text starting with "invalid args" is from reading the
// arguments, and the plain sentences are from the store.
TEST_F(StoreCommands, RejectionsTouchNoFile) {
  EXPECT_EQ(
      rejected("save_tmdb_token", "{}"),
      R"("invalid args `token` for command `save_tmdb_token`: command save_tmdb_token missing required key token")");
  EXPECT_EQ(
      rejected("save_preset", R"({"slot":3})"),
      R"("invalid args `slot` for command `save_preset`: invalid type: integer `3`, expected a string")");
  // Slot and expression are both bad here, which also fixes the order of the checks: the slot's
  // complaint wins.
  EXPECT_EQ(rejected("save_preset", R"({"slot":"0","expression":" "})"),
            R"("Preset slots are the digits 1-9.")");
  EXPECT_EQ(rejected("save_preset", R"({"slot":"3","expression":" "})"),
            R"("Can't save an empty naming scheme as a preset.")");
  EXPECT_EQ(
      rejected("save_movie_metadata_source", R"({"source":"tvmaze"})"),
      R"("invalid args `source` for command `save_movie_metadata_source`: unknown variant `tvmaze`, expected `tmdb` or `omdb`")");
  // "omdb" is a known source, so the complaint is about the value under it, which must be null.
  EXPECT_EQ(
      rejected("save_tv_metadata_source", R"({"source":{"omdb":1}})"),
      R"("invalid args `source` for command `save_tv_metadata_source`: invalid type: integer `1`, expected null")");
  EXPECT_EQ(
      rejected("save_tv_metadata_source", R"({"source":{}})"),
      R"("invalid args `source` for command `save_tv_metadata_source`: invalid value: map, expected map with a single key")");
  // Spellings are matched with their case.
  EXPECT_EQ(
      rejected("save_tv_metadata_source", R"({"source":{"Omdb":null}})"),
      R"("invalid args `source` for command `save_tv_metadata_source`: unknown variant `Omdb`, expected one of `tmdb`, `tvmaze`, `omdb`")");
  EXPECT_FALSE(std::filesystem::exists(config.path() / "settings.json"));
  EXPECT_FALSE(std::filesystem::exists(config.path() / "presets.json"));
}

TEST_F(StoreCommands, WriteFailureIsTheAnswer) {
  // A folder where settings.json should be: the save cannot replace it.
  std::filesystem::create_directories(config.path() / "settings.json" / "x");
  auto text = rejected("save_theme", R"({"theme":"ocean"})");
  // Only a fragment is matched, so the rest of the message may change freely.
  EXPECT_NE(text.find("couldn't write"), std::string::npos) << text;
}

TEST_F(StoreCommands, HistoryListingAndUndo) {
  EXPECT_EQ(ok("list_rename_history"), "[]");
  auto a = config.write("videos/a.mkv", "x");
  auto b = config.path() / "videos" / "b.mkv";
  // The file is moved by hand and the log written to match, so the undo has a real file to bring
  // back without running a rename command first.
  std::filesystem::rename(a, b);
  config.write("history.json",
               R"([{"id":"batch-1","timestamp":5,"action":"move","entries":[{"source":")" +
                   a.string() + R"(","newPath":")" + b.string() + R"("}]}])");
  EXPECT_EQ(ok("list_rename_history"),
            R"([{"id":"batch-1","timestamp":5,"action":"move","entries":[{"source":")" +
                a.string() + R"(","newPath":")" + b.string() + R"("}]}])");
  // In an undo result "source" is where the file was before the undo, here b, and "restoredPath"
  // is the place it returned to.
  EXPECT_EQ(ok("undo_rename_batch", R"({"batchId":"batch-1"})"),
            R"([{"source":")" + b.string() +
                R"(","outcome":{"status":"reverted","restoredPath":")" + a.string() + R"("}}])");
  EXPECT_TRUE(std::filesystem::exists(a));
  // A batch that was undone leaves the log, so asking a second time is refused.
  EXPECT_EQ(rejected("undo_rename_batch", R"({"batchId":"batch-1"})"),
            R"("That rename batch isn't in the history log anymore.")");
}

}  // namespace
}  // namespace reelwright::commands
