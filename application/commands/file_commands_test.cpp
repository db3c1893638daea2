/*
 * Sends the file-job commands through the command layer as JSON text and checks both the answer
 * and what happened on disk. The rename tests also follow each batch into the history: recorded at
 * once, kept in its journal for later, or impossible to keep. The others cover argument errors,
 * the layouts a rename request may have, checksums, probes, path expansion and checksum file
 * verification. The tests share a fixture that gives each one its own folders and runtime.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "application/files/file_entries.h"
#include "application/history/history.h"
#include "application/runtime.h"
#include "core/json/json_text.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using reelwright::testing::call_command;
using reelwright::testing::TempDir;
namespace fs = std::filesystem;

// The configuration and data folders are apart from `files`, so history and journal files never
// show up when a test lists its media folder. `app` comes last because its initializers read the
// members above it.
struct FileCommands : ::testing::Test {
  TempDir config, data, files;
  Runtime runtime;
  AppHandle app{.runtime = &runtime, .config_dir = config.str(), .data_dir = data.str()};

  // Calls a command and checks what must hold for success and failure alike: the name is known and
  // exactly one answer arrives. Whether that answer is a result or a rejection is left to the
  // test.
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
  // Three items in three forms: an object, an array in field order, and an object with an unknown
  // member, which is ignored. The last one names a file that does not exist, so it must fail
  // without stopping the others.
  std::string items = R"([{"source":")" + path("a.mkv") + R"(","newName":"Show/A.mkv"},[")" +
                      path("b.mkv") + R"(","B.mkv"],{"source":")" + path("gone.mkv") +
                      R"(","newName":"C.mkv","extra":1}])";
  auto a =
      call("execute_rename", R"({"items":)" + items + R"(,"action":"move","conflict":"skip"})");
  ASSERT_TRUE(a.ok) << a.json;
  // Offset 1 is right after the opening bracket, so this also checks that the first item's result
  // comes first. The closing braces in the text show that no history note was added.
  EXPECT_EQ(
      a.json.find(R"({"source":")" + path("a.mkv") +
                  R"(","outcome":{"status":"renamed","newPath":")" + path("Show/A.mkv") + R"("}})"),
      1u)
      << a.json;
  EXPECT_NE(a.json.find(R"("status":"failed")"), std::string::npos);
  EXPECT_TRUE(fs::exists(files.path() / "Show" / "A.mkv"));
  auto batches = history::list_rename_history(app);
  ASSERT_EQ(batches.size(), 1u);
  // Three items were sent, but the failed one moved nothing and leaves no entry to undo.
  EXPECT_EQ(batches[0].entries.size(), 2u);
}

// The page sends "Clip\uFFFD.mkv" for "Clip\xFF.mkv": on its own it names
// nothing; beside a real "Clip\uFFFD.mkv" it would name that one. Through the
// window's own road, the item fails, no other file moves, and the history
// holds only what did move.
TEST_F(FileCommands, RenameOfASourceThatDidNotSurviveAsTextNeverActsOnAnotherFile) {
  // U+FFFD in UTF-8, the character that replaces bytes which are not valid text.
  const std::string fffd = "\xEF\xBF\xBD";
  for (const bool twin : {false, true}) {
    SCOPED_TRACE(twin ? "with a twin" : "alone");
    TempDir dir, config_dir;
    // A new configuration folder for each round, so the second round does not see the first one's
    // batch and both can expect exactly one.
    app.config_dir = config_dir.str();
    dir.write("Clip\xFF.mkv", "bytes");
    if (twin) dir.write("Clip" + fffd + ".mkv", "twin");
    const auto plain = dir.write("plain.mkv", "plain").string();
    const std::string lossy = dir.str() + "/Clip" + fffd + ".mkv";
    auto a = call("execute_rename",
                  R"({"items":[{"source":")" + lossy + R"(","newName":"A.mkv"},{"source":")" +
                      plain + R"(","newName":"B.mkv"}],"action":"move","conflict":"override"})");
    ASSERT_TRUE(a.ok) << a.json;
    // Only the start of the answer is compared. The reason differs by round: alone, the name
    // reaches no file; with the twin, it could mean either of two, and the item is refused
    // although a file of exactly that name exists.
    const std::string refused =
        R"([{"source":")" + lossy + R"(","outcome":{"status":"failed","error":")" + lossy +
        (twin ? " could mean more than one file: " : " cannot be reached: ");
    EXPECT_EQ(a.json.rfind(refused, 0), 0u) << a.json;
    EXPECT_NE(a.json.find(R"("status":"renamed")"), std::string::npos) << a.json;
    // Each file is told apart by its content, so a rename that took the wrong one would show here
    // even if the names looked right.
    EXPECT_EQ(dir.read("Clip\xFF.mkv"), "bytes");
    if (twin) {
      EXPECT_EQ(dir.read("Clip" + fffd + ".mkv"), "twin");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "A.mkv"));
    EXPECT_EQ(dir.read("B.mkv"), "plain");
    const auto batches = history::list_rename_history(app);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].entries.size(), 1u);
    EXPECT_EQ(batches[0].entries[0].source, plain);
  }
}

// The files stay renamed and the batch stays in its journal: each renamed
// result says why it is not in the history yet, and the first access that
// can save records it, once.
TEST_F(FileCommands, RenameWhoseHistoryCannotBeSavedNowIsRecordedLater) {
  files.write("a.mkv", "a");
  // A folder where history.json belongs makes saving fail, while the configuration folder itself
  // still has room for the journal.
  const fs::path in_the_way = config.path() / "history.json" / "in the way";
  fs::create_directories(in_the_way);
  auto a =
      call("execute_rename", R"({"items":[{"source":")" + path("a.mkv") +
                                 R"(","newName":"b.mkv"},{"source":")" + path("gone.mkv") +
                                 R"(","newName":"c.mkv"}],"action":"move","conflict":"skip"})");
  ASSERT_TRUE(a.ok) << a.json;
  const std::string history = (config.path() / "history.json").string();
  // The whole answer is compared, because the note must appear on the renamed result alone.
  // rename_answer puts it before that result's closing brace and leaves the failed result as it
  // is.
  EXPECT_EQ(
      a.json,
      R"js([{"source":")js" + path("a.mkv") + R"js(","outcome":{"status":"renamed","newPath":")js" +
          path("b.mkv") + R"js("},"historyPending":"couldn't write )js" + history +
          R"js(: Is a directory (os error 21)"},{"source":")js" + path("gone.mkv") +
          R"js(","outcome":{"status":"failed","error":"No such file or directory (os error 2)"}}])js");
  EXPECT_EQ(files.read("b.mkv"), "a");
  EXPECT_EQ(history::list_rename_history(app).size(), 1u) << "listed from its journal";

  // With the obstacle gone, the next listing is itself the access that saves the batch; no other
  // call is needed. The listing after it must not find the batch a second time, once in the file
  // and once from the journal.
  fs::remove_all(config.path() / "history.json");
  ASSERT_EQ(history::list_rename_history(app).size(), 1u);
  ASSERT_TRUE(fs::is_regular_file(config.path() / "history.json"));
  const auto batches = history::list_rename_history(app);
  ASSERT_EQ(batches.size(), 1u) << "recorded once";
  // The batch saved late must still hold what undo needs, so b.mkv goes back to a.mkv.
  auto undone = history::undo_rename_batch(app, batches[0].id);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(files.read("a.mkv"), "a");
}

// No journal can be kept where the configuration folder cannot be made: the
// renamed results say the batch cannot be undone.
TEST_F(FileCommands, RenameWithNoPlaceForItsHistorySaysItCannotBeUndone) {
  files.write("a.mkv", "a");
  // The configuration path names a regular file, so no folder can be made there and neither
  // history nor journal has a place. The answer then carries "historyError" instead of
  // "historyPending".
  app.config_dir = config.write("cfg", "a file where the folder should be").string();
  auto a =
      call("execute_rename", R"({"items":[{"source":")" + path("a.mkv") +
                                 R"(","newName":"b.mkv"}],"action":"move","conflict":"skip"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_NE(a.json.find(R"("historyError":"couldn't create )"), std::string::npos) << a.json;
  // Losing the history does not hold back the rename.
  EXPECT_EQ(files.read("b.mkv"), "a");
}

TEST_F(FileCommands, RenameWithNothingRenamedRecordsNothing) {
  EXPECT_EQ(call("execute_rename", R"({"items":[],"action":"copy","conflict":"override"})").json,
            "[]");
  // An empty batch must not even create the history file.
  EXPECT_FALSE(fs::exists(config.path() / "history.json"));
}

TEST_F(FileCommands, FirstBadArgumentIsReportedBeforeAnyWork) {
  files.write("a.mkv", "a");
  // Arguments are read in a fixed order and the first bad one ends the command. In the first case
  // `items` and `action` are both wrong and `conflict` is absent, yet only `items` is reported. A
  // rename request that the direct text reader turns down is read again by the general readers,
  // and their messages are the ones expected here.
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
  // Two of the cases name this file; neither may have touched it.
  EXPECT_TRUE(fs::exists(files.path() / "a.mkv"));
}

// The plan's text is read straight into items when it has the page's shape;
// members in any order, skipped members of any kind, escapes and white space
// read as the general readers read them.
TEST_F(FileCommands, RenameArgumentsReadAsWrittenInAnyLayout) {
  // The cases cover members in another order with nested values to skip, escapes in both hex cases
  // and an escaped slash, and white space around every token. In the second case the slash in the
  // new name is a real separator, so the file ends up in a subfolder.
  struct Case {
    const char* file;
    std::string args;  // "@" stands for the files' folder
    const char* new_name;
  } cases[] = {
      {"a.mkv",
       R"({"conflict":"skip","items":[{"newName":"b.mkv","x":[1,{"y":null}],"source":"@/a.mkv"}],"extra":{},"action":"move"})",
       "b.mkv"},
      {"\xC3\xA9.mkv",
       R"({"items":[{"source":"@/\u00e9.mkv","newName":"q\"\u00E9\/x.mkv"}],"action":"move","conflict":"skip"})",
       "q\"\xC3\xA9/x.mkv"},
      {"c.mkv",
       " {\n \"items\" : [ { \"source\" : \"@/c.mkv\" , \"newName\" : \"d.mkv\" } ] ,"
       " \"action\" : \"move\" , \"conflict\" : \"override\" } \n",
       "d.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    dir.write(c.file, "bytes");
    std::string args = c.args;
    // Each search starts again from the beginning, so the loop ends only if the folder's own path
    // contains no "@".
    for (std::size_t at; (at = args.find('@')) != std::string::npos;)
      args.replace(at, 1, dir.str());
    auto a = call("execute_rename", args);
    ASSERT_TRUE(a.ok) << a.json;
    const std::string target = dir.str() + "/" + c.new_name;
    // The expected paths go through string_text because the quote in the second case's new name
    // must be escaped again in the answer.
    EXPECT_EQ(a.json, "[{\"source\":" + json::string_text(dir.str() + "/" + c.file) +
                          R"(,"outcome":{"status":"renamed","newPath":)" +
                          json::string_text(target) + "}}]");
    EXPECT_TRUE(fs::exists(target));
  }
}

// CBF43926 is the well-known CRC-32 check value for the text "123456789", so the sums are compared
// with a fixed number and not with the program's own result.
TEST_F(FileCommands, PathJobsAnswerOneRowPerPath) {
  files.write("x.mkv", "123456789");
  std::string x = path("x.mkv");
  auto sums = call("compute_checksums",
                   R"({"paths":[")" + x + R"(",")" + path("none") + R"("],"kind":"crc32"})");
  // A path that cannot be read keeps its row, with a null checksum and the reason in `error`, so
  // the rows still match the paths one for one.
  EXPECT_EQ(
      sums.json,
      R"([{"path":")" + x + R"(","name":"x.mkv","checksum":"CBF43926","error":null},{"path":")" +
          path("none") +
          R"js(","name":"none","checksum":null,"error":"No such file or directory (os error 2)"}])js");
  // The same path twice must give two rows; duplicates are not merged.
  auto probes = call("probe_media_files", R"({"paths":[")" + x + R"(",")" + x + R"("]})");
  EXPECT_EQ(probes.json.find(R"([{"path":")" + x + R"(","probe":{"fileSizeBytes":9,)"), 0u)
      << probes.json;
  EXPECT_NE(probes.json.find(R"(},{"path":")" + x), std::string::npos);
  auto hashes = call("compute_naming_hashes", R"({"paths":[")" + x + R"("]})");
  EXPECT_NE(hashes.json.find(R"("crc32":"CBF43926")"), std::string::npos) << hashes.json;
  // Expansion differs from the other path jobs: a path that does not exist gives no row at all,
  // and a folder gives the files in it.
  EXPECT_EQ(call("expand_dropped_paths", R"({"paths":[")" + path("none") + R"("]})").json, "[]");
  EXPECT_EQ(call("expand_dropped_paths", R"({"paths":[")" + files.str() + R"("]})").json,
            R"([{"path":")" + x + R"(","name":"x","ext":"mkv"}])");
}

TEST_F(FileCommands, ListingAnswerEscapesNamesAndReplacesBytesThatAreNotUtf8) {
  // Written as the JSON value of the entries would be: escapes, non-ASCII
  // as itself, U+FFFD for the bad bytes.
  const std::string names[] = {"q\" b\\.mkv", "line\nbreak\x01.avi", "caf\xC3\xA9.MP4",
                               "bad\xFF.mkv"};
  for (const auto& name : names) files.write(name, "");
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(path(name.c_str()));
  const auto answer =
      call("expand_dropped_paths", json::compact_text({{"paths", {files.str()}}})).json;
  // The listing starts from the folder, the expected value from the single paths in another order,
  // so the two must agree in order as well as in text.
  EXPECT_EQ(answer, json::compact_text(nlohmann::ordered_json(collect_file_entries(paths))));
  // The comparison above would also pass if both sides were wrong in the same way, so the escapes
  // and the replacement character are checked literally too.
  EXPECT_NE(answer.find(R"(q\" b\\.mkv)"), std::string::npos) << answer;
  EXPECT_NE(answer.find("line\\nbreak\\u0001"), std::string::npos) << answer;
  EXPECT_NE(answer.find("bad\xEF\xBF\xBD\",\"ext\":\"mkv\""), std::string::npos) << answer;
}

TEST_F(FileCommands, VerifyAnswersResultOrTheReadError) {
  files.write("x.mkv", "123456789");
  // One comment line to skip, one file whose sum matches and one that does not exist.
  files.write("x.sfv", "; comment\nx.mkv CBF43926\ny.mkv 00000000\n");
  auto ok = call("verify_checksum_file",
                 R"({"checksumFilePath":")" + path("x.sfv") + R"(","kind":"crc32"})");
  ASSERT_TRUE(ok.ok) << ok.json;
  EXPECT_NE(ok.json.find(
                R"({"fileName":"x.mkv","expected":"CBF43926","actual":"CBF43926","status":"ok"})"),
            std::string::npos)
      << ok.json;
  // A listed file that is absent is a row in a successful answer, not a failure of the command.
  EXPECT_NE(ok.json.find(R"("status":"missing")"), std::string::npos);
  // Without the checksum file there is nothing to list. The job returns the read error as its
  // result, and the command rejects with that text unchanged.
  auto missing = call("verify_checksum_file",
                      R"({"checksumFilePath":")" + path("no.sfv") + R"(","kind":"crc32"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, R"js("No such file or directory (os error 2)")js");
}

}  // namespace
}  // namespace reelwright::commands
