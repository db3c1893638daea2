/*
 * Drives the two pickers and the two save commands against a scripted dialog service and checks
 * the JSON each call answers. A test first sets what the next dialog will give, makes the call,
 * then looks at the answer, the name proposed to the dialog and the files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "application/dialog_service.h"
#include "application/runtime.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using reelwright::testing::call_command;
using reelwright::testing::TempDir;

// Answers every dialog from a script and remembers the proposed name.
struct ScriptedDialogs : DialogService {
  std::vector<std::string> picked;
  // A value that holds an empty optional stands for a cancelled dialog, which the save commands
  // answer with null. A path inside it is the user's choice; an error becomes the rejection.
  Result<std::optional<std::string>> save_answer = std::optional<std::string>();
  std::string proposed;
  void open_files(PickCallback done) override { done(picked); }
  void choose_folder(PickCallback done) override { done(picked); }
  void save_file(std::string default_name, SaveCallback done) override {
    proposed = std::move(default_name);
    // The callback runs before save_file returns, so `proposed` has to be set above it.
    done(save_answer);
  }
};

struct DialogCommands : ::testing::Test {
  TempDir dir;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  Runtime runtime;
  // Declared last because its initializers use `runtime` and `dialogs`, and members are built in
  // the order they are declared.
  AppHandle app{.runtime = &runtime, .dialogs = dialogs};
};

TEST_F(DialogCommands, PickersAnswerTheEntriesBelowTheChoice) {
  dir.write("show/b.mkv", "b");
  dir.write("show/A.mkv", "a");
  dir.write("show/.hidden.mkv", "h");
  dialogs->picked = {(dir.path() / "show").string()};
  EXPECT_EQ(call_command(app, "pick_folder").json,
            R"([{"path":")" + (dir.path() / "show/A.mkv").string() +
                R"(","name":"A","ext":"mkv"},{"path":")" + (dir.path() / "show/b.mkv").string() +
                R"(","name":"b","ext":"mkv"}])");
  dialogs->picked = {};  // cancelled
  auto cancelled = call_command(app, "pick_files");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.json, "[]");
}

TEST_F(DialogCommands, SavesProposeTheNameAndWriteTheChoice) {
  std::string target = (dir.path() / "chosen.md5").string();
  dir.write("chosen.md5", "old content that is longer");
  dialogs->save_answer = std::optional<std::string>(target);
  // The first row is an object and the second an array in field order; both forms must be read.
  auto saved = call_command(
      app, "save_checksum_file",
      R"({"defaultName":"Season 1","rows":[{"name":"a.mkv","checksum":"abc"},["b.mkv",""]],"kind":"md5"})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json, "\"" + target + "\"");
  EXPECT_EQ(dialogs->proposed, "Season 1.md5");
  // The 26 old bytes give way to 19 new ones, so a write that did not truncate would leave a tail.
  // A row with an empty checksum still gets the two separating spaces.
  EXPECT_EQ(dir.read("chosen.md5"), "abc  a.mkv\n  b.mkv\n");

  dialogs->save_answer = std::optional<std::string>((dir.path() / "list.txt").string());
  // Empty content is still a valid save and must create the file.
  EXPECT_TRUE(call_command(app, "export_text_list", R"({"defaultName":"list","content":""})").ok);
  EXPECT_EQ(dialogs->proposed, "list.txt");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "list.txt"));

  dialogs->save_answer = std::optional<std::string>();
  EXPECT_EQ(call_command(app, "export_text_list", R"({"defaultName":"x","content":"y"})").json,
            "null");
}

TEST_F(DialogCommands, SaveFailuresAreTheAnswer) {
  // A folder at the chosen path makes the write itself fail, after the dialog has succeeded.
  std::filesystem::create_directory(dir.path() / "taken");
  dialogs->save_answer = std::optional<std::string>((dir.path() / "taken").string());
  auto a = call_command(app, "export_text_list", R"({"defaultName":"x","content":"y"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, R"js("Is a directory (os error 21)")js");
  dialogs->save_answer = fail("the dialog ended without an answer");
  EXPECT_EQ(call_command(app, "export_text_list", R"({"defaultName":"x","content":"y"})").json,
            R"("the dialog ended without an answer")");
  // A bad argument opens no dialog.
  dialogs->proposed.clear();
  // Only `kind` is wrong here, and it is the last argument read. Had the dialog opened all the
  // same, `proposed` would no longer be empty.
  auto bad =
      call_command(app, "save_checksum_file", R"({"defaultName":"x","rows":[],"kind":"MD5"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(dialogs->proposed, "");
}

}  // namespace
}  // namespace reelwright::commands
