#include <gtest/gtest.h>

#include <filesystem>

#include "application/history/history.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using reelwright::testing::call_command;
using reelwright::testing::TempDir;
namespace fs = std::filesystem;

struct FileCommands : ::testing::Test {
  TempDir config, data, files;
  AppHandle app{.config_dir = config.str(), .data_dir = data.str()};

  reelwright::testing::CommandAnswer call(const std::string& name, const std::string& args) {
    auto a = call_command(app, name, args);
    EXPECT_TRUE(a.handled) << name;
    EXPECT_EQ(a.answers, 1) << name;
    return a;
  }
  std::string path(const char* name) const { return (files.path() / name).string(); }
};

TEST_F(FileCommands, RenameAnswersEveryItemAndRecordsOneBatch) {
  files.write("a.mkv", "a");
  files.write("b.mkv", "b");
  std::string items = R"([{"source":")" + path("a.mkv") + R"(","newName":"Show/A.mkv"},[")" +
                      path("b.mkv") + R"(","B.mkv"],{"source":")" + path("gone.mkv") +
                      R"(","newName":"C.mkv","extra":1}])";
  auto a =
      call("execute_rename", R"({"items":)" + items + R"(,"action":"move","conflict":"skip"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(
      a.json.find(R"({"source":")" + path("a.mkv") +
                  R"(","outcome":{"status":"renamed","newPath":")" + path("Show/A.mkv") + R"("}})"),
      1u)
      << a.json;
  EXPECT_NE(a.json.find(R"("status":"failed")"), std::string::npos);
  EXPECT_TRUE(fs::exists(files.path() / "Show" / "A.mkv"));
  auto batches = history::list_rename_history(app);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].entries.size(), 2u);
}

// The files stay renamed, and each renamed result says why the batch is not
// in the history, so the page can say that it cannot be undone.
TEST_F(FileCommands, RenameWhoseHistoryCannotBeSavedSaysSo) {
  files.write("a.mkv", "a");
  fs::create_directories(config.path() / "history.json" / "in the way");
  auto a =
      call("execute_rename", R"({"items":[{"source":")" + path("a.mkv") +
                                 R"(","newName":"b.mkv"},{"source":")" + path("gone.mkv") +
                                 R"(","newName":"c.mkv"}],"action":"move","conflict":"skip"})");
  ASSERT_TRUE(a.ok) << a.json;
  const std::string history = (config.path() / "history.json").string();
  EXPECT_EQ(
      a.json,
      R"js([{"source":")js" + path("a.mkv") + R"js(","outcome":{"status":"renamed","newPath":")js" +
          path("b.mkv") + R"js("},"historyError":"couldn't write )js" + history +
          R"js(: Is a directory (os error 21)"},{"source":")js" + path("gone.mkv") +
          R"js(","outcome":{"status":"failed","error":"No such file or directory (os error 2)"}}])js");
  EXPECT_EQ(files.read("b.mkv"), "a");
}

TEST_F(FileCommands, RenameWithNothingRenamedRecordsNothing) {
  EXPECT_EQ(call("execute_rename", R"({"items":[],"action":"copy","conflict":"override"})").json,
            "[]");
  EXPECT_FALSE(fs::exists(config.path() / "history.json"));
}

TEST_F(FileCommands, FirstBadArgumentIsReportedBeforeAnyWork) {
  files.write("a.mkv", "a");
  struct Case {
    const char* command;
    std::string args;
    const char* starts;
  } cases[] = {
      {"execute_rename", R"({"items":{},"action":"Move"})",
       "\"invalid args `items` for command `execute_rename`: invalid type: map, expected a "
       "sequence"},
      {"execute_rename",
       R"({"items":[[")" + path("a.mkv") + R"("]],"action":"move","conflict":"skip"})",
       "\"invalid args `items` for command `execute_rename`: invalid length 1, expected struct "
       "RenamePlanItem with 2 elements"},
      {"execute_rename", R"({"items":[],"action":"Move","conflict":"skip"})",
       "\"invalid args `action` for command `execute_rename`: unknown variant `Move`, expected one "
       "of `move`, `copy`, `symlink`"},
      {"execute_rename", R"({"items":[],"action":"move","conflict":"auto-number"})",
       "\"invalid args `conflict` for command `execute_rename`: unknown variant `auto-number`"},
      {"verify_checksum_file", R"({"checksumFilePath":")" + path("a.mkv") + R"(","kind":"MD5"})",
       "\"invalid args `kind` for command `verify_checksum_file`: unknown variant `MD5`"},
      {"compute_checksums", R"({"paths":[1]})",
       "\"invalid args `paths` for command `compute_checksums`: invalid type: integer `1`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json.rfind(c.starts, 0), 0u) << a.json;
  }
  EXPECT_TRUE(fs::exists(files.path() / "a.mkv"));
}

TEST_F(FileCommands, PathJobsAnswerOneRowPerPath) {
  files.write("x.mkv", "123456789");
  std::string x = path("x.mkv");
  auto sums = call("compute_checksums",
                   R"({"paths":[")" + x + R"(",")" + path("none") + R"("],"kind":"crc32"})");
  EXPECT_EQ(
      sums.json,
      R"([{"path":")" + x + R"(","name":"x.mkv","checksum":"CBF43926","error":null},{"path":")" +
          path("none") +
          R"js(","name":"none","checksum":null,"error":"No such file or directory (os error 2)"}])js");
  auto probes = call("probe_media_files", R"({"paths":[")" + x + R"(",")" + x + R"("]})");
  EXPECT_EQ(probes.json.find(R"([{"path":")" + x + R"(","probe":{"fileSizeBytes":9,)"), 0u)
      << probes.json;
  EXPECT_NE(probes.json.find(R"(},{"path":")" + x), std::string::npos);
  auto hashes = call("compute_naming_hashes", R"({"paths":[")" + x + R"("]})");
  EXPECT_NE(hashes.json.find(R"("crc32":"CBF43926")"), std::string::npos) << hashes.json;
  EXPECT_EQ(call("expand_dropped_paths", R"({"paths":[")" + path("none") + R"("]})").json, "[]");
  EXPECT_EQ(call("expand_dropped_paths", R"({"paths":[")" + files.str() + R"("]})").json,
            R"([{"path":")" + x + R"(","name":"x","ext":"mkv"}])");
}

TEST_F(FileCommands, VerifyAnswersResultOrTheReadError) {
  files.write("x.mkv", "123456789");
  files.write("x.sfv", "; comment\nx.mkv CBF43926\ny.mkv 00000000\n");
  auto ok = call("verify_checksum_file",
                 R"({"checksumFilePath":")" + path("x.sfv") + R"(","kind":"crc32"})");
  ASSERT_TRUE(ok.ok) << ok.json;
  EXPECT_NE(ok.json.find(
                R"({"fileName":"x.mkv","expected":"CBF43926","actual":"CBF43926","status":"ok"})"),
            std::string::npos)
      << ok.json;
  EXPECT_NE(ok.json.find(R"("status":"missing")"), std::string::npos);
  auto missing = call("verify_checksum_file",
                      R"({"checksumFilePath":")" + path("no.sfv") + R"(","kind":"crc32"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, R"js("No such file or directory (os error 2)")js");
}

}  // namespace
}  // namespace reelwright::commands
