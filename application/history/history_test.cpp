#include "application/history/history.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "application/history/undo.h"
#include "core/files/rename_executor.h"
#include "tests/host/temp_dir.h"

namespace reelwright::history {
namespace {

namespace fs = std::filesystem;
using files::ConflictPolicy;
using files::HistoryBatch;
using files::RenameAction;
using testing::TempDir;

// A configuration folder and a folder of media files, both temporary.
struct Fixture {
  TempDir config;
  TempDir media;
  AppHandle app{.config_dir = config.str()};

  fs::path history_file() const { return config.path() / "history.json"; }
  std::string path(std::string_view relative) const { return (media.path() / relative).string(); }

  // Renames through the executor and records the batch, as the rename command does.
  std::vector<files::RenameResult> rename(std::vector<files::RenamePlanItem> items,
                                          RenameAction action) {
    auto results = files::execute_rename_plan(items, action, ConflictPolicy::Skip);
    append_history_batch(app, results, action);
    return results;
  }
};

std::string status_of(const files::UndoOutcome& o) {
  return files::to_json(o)["status"].get<std::string>();
}
std::string field_of(const files::UndoOutcome& o) {
  auto j = files::to_json(o);
  for (const char* key : {"restoredPath", "existingPath", "error"})
    if (j.contains(key)) return j[key].get<std::string>();
  return "";
}

TEST(History, NothingRenamedLeavesTheFileUncreated) {
  Fixture f;
  f.rename({{f.path("missing.mkv"), "x.mkv"}, {f.path("a.mkv"), "a.mkv"}}, RenameAction::Move);
  EXPECT_FALSE(fs::exists(f.history_file()));
  EXPECT_TRUE(list_rename_history(f.app).empty());
}

TEST(History, RecordsOnlyRenamedItemsNewestFirstInStoreLayout) {
  Fixture f;
  f.media.write("a.mkv", "A");
  f.media.write("b.mkv", "B");
  f.media.write("taken.mkv", "T");
  f.rename({{f.path("a.mkv"), "1.mkv"}, {f.path("b.mkv"), "taken.mkv"}}, RenameAction::Move);
  f.rename({{f.path("b.mkv"), "2.mkv"}}, RenameAction::Copy);

  const auto batches = list_rename_history(f.app);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].action, RenameAction::Copy);
  EXPECT_EQ(batches[1].entries.size(), 1u);
  EXPECT_EQ(batches[1].entries[0].source, f.path("a.mkv"));
  EXPECT_EQ(batches[1].entries[0].new_path, f.path("1.mkv"));
  EXPECT_TRUE(batches[0].id.starts_with("batch-"));
  EXPECT_LE(std::stoull(batches[0].id.substr(6)), batches[0].timestamp);
  EXPECT_GE(batches[0].timestamp, batches[1].timestamp);

  // The store layout, pinned: only the generated ids and times are filled in.
  EXPECT_EQ(f.config.read("history.json"),
            fmt::format(R"([
  {{
    "id": "{}",
    "timestamp": {},
    "action": "copy",
    "entries": [
      {{
        "source": "{}",
        "newPath": "{}"
      }}
    ]
  }},
  {{
    "id": "{}",
    "timestamp": {},
    "action": "move",
    "entries": [
      {{
        "source": "{}",
        "newPath": "{}"
      }}
    ]
  }}
])",
                        batches[0].id, batches[0].timestamp, f.path("b.mkv"), f.path("2.mkv"),
                        batches[1].id, batches[1].timestamp, f.path("a.mkv"), f.path("1.mkv")));
}

TEST(History, KeepsAtMostFiftyBatches) {
  Fixture f;
  std::vector<HistoryBatch> stored;
  for (int i = 0; i < 50; ++i)
    stored.push_back({"old-" + std::to_string(i), 1, RenameAction::Move, {{"s", "n"}}});
  ASSERT_TRUE(save_history(f.app, stored));
  f.media.write("a.mkv", "A");
  f.rename({{f.path("a.mkv"), "b.mkv"}}, RenameAction::Move);
  const auto batches = list_rename_history(f.app);
  ASSERT_EQ(batches.size(), 50u);
  EXPECT_TRUE(batches.front().id.starts_with("batch-"));
  EXPECT_EQ(batches.back().id, "old-48");

  push_history_batch(stored, {"empty", 1, RenameAction::Move, {}});
  EXPECT_EQ(stored.front().id, "old-0");
}

TEST(History, UnknownIdFailsAndLeavesTheFileAsItWas) {
  Fixture f;
  EXPECT_EQ(undo_rename_batch(f.app, "batch-1").error(),
            "That rename batch isn't in the history log anymore.");
  ASSERT_TRUE(save_history(f.app, {{"batch-1", 1, RenameAction::Move, {{"s", "n"}}}}));
  const auto before = f.config.read("history.json");
  EXPECT_EQ(undo_rename_batch(f.app, "BATCH-1").error(),
            "That rename batch isn't in the history log anymore.");
  EXPECT_EQ(f.config.read("history.json"), before);
}

TEST(History, SameIdTwiceUndoesNewestThenOlder) {
  Fixture f;
  ASSERT_TRUE(save_history(f.app, {{"dup", 2, RenameAction::Move, {{"s2", "n2"}}},
                                   {"dup", 1, RenameAction::Move, {{"s1", "n1"}}}}));
  EXPECT_EQ(undo_rename_batch(f.app, "dup")->front().source, "n2");
  EXPECT_EQ(undo_rename_batch(f.app, "dup")->front().source, "n1");
  EXPECT_TRUE(list_rename_history(f.app).empty());
}

TEST(History, UndoOfMovesRestoresTheTree) {
  Fixture f;
  f.media.write("a.mkv", "A");
  f.media.write("sub/b.mkv", "B");
  f.media.write("c.mkv", "C");
  f.media.write("case.mkv", "K");
  f.rename({{f.path("a.mkv"), "Show/Season 1/a.mkv"},
            {f.path("sub/b.mkv"), "b2.mkv"},
            {f.path("c.mkv"), "c2.mkv"},
            {f.path("case.mkv"), "CASE.mkv"}},
           RenameAction::Move);
  fs::remove(f.media.path() / "c2.mkv");  // a renamed file went meanwhile

  const auto id = list_rename_history(f.app).front().id;
  auto results = undo_rename_batch(f.app, id);
  ASSERT_TRUE(results) << results.error();
  ASSERT_EQ(results->size(), 4u);
  EXPECT_EQ((*results)[0].source, f.path("Show/Season 1/a.mkv"));
  EXPECT_EQ(field_of((*results)[0].outcome), f.path("a.mkv"));
  EXPECT_EQ(status_of((*results)[1].outcome), "reverted");
  EXPECT_EQ(field_of((*results)[2].outcome),
            "the renamed file is no longer at its recorded location");
  EXPECT_EQ(status_of((*results)[3].outcome), "reverted");
  EXPECT_EQ(f.media.read("a.mkv"), "A");
  EXPECT_EQ(f.media.read("sub/b.mkv"), "B");
  EXPECT_EQ(f.media.read("case.mkv"), "K");
  EXPECT_FALSE(fs::exists(f.media.path() / "CASE.mkv"));
  EXPECT_TRUE(fs::is_directory(f.media.path() / "Show/Season 1")) << "folders stay";
  EXPECT_TRUE(list_rename_history(f.app).empty());
}

// B->C then A->B: B's old place is taken by A until A moves back.
TEST(History, UndoOfAChainRestoresEveryFile) {
  Fixture f;
  f.media.write("a.mkv", "A");
  f.media.write("b.mkv", "B");
  f.rename({{f.path("b.mkv"), "c.mkv"}, {f.path("a.mkv"), "b.mkv"}}, RenameAction::Move);
  ASSERT_EQ(f.media.read("c.mkv"), "B");

  auto results = undo_rename_batch(f.app, list_rename_history(f.app).front().id);
  ASSERT_TRUE(results) << results.error();
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].source, f.path("c.mkv"));
  EXPECT_EQ(field_of((*results)[0].outcome), f.path("b.mkv"));
  EXPECT_EQ((*results)[1].source, f.path("b.mkv"));
  EXPECT_EQ(field_of((*results)[1].outcome), f.path("a.mkv"));
  EXPECT_EQ(status_of((*results)[0].outcome), "reverted");
  EXPECT_EQ(status_of((*results)[1].outcome), "reverted");
  EXPECT_EQ(f.media.read("a.mkv"), "A");
  EXPECT_EQ(f.media.read("b.mkv"), "B");
  EXPECT_FALSE(fs::exists(f.media.path() / "c.mkv"));
}

TEST(History, UndoOfMoveRecreatesTheOriginalFolder) {
  Fixture f;
  f.media.write("b2.mkv", "B");
  ASSERT_TRUE(save_history(
      f.app, {{"id", 1, RenameAction::Move, {{f.path("gone/deeper/b.mkv"), f.path("b2.mkv")}}}}));
  auto results = undo_rename_batch(f.app, "id");
  ASSERT_TRUE(results);
  EXPECT_EQ(field_of((*results)[0].outcome), f.path("gone/deeper/b.mkv"));
  EXPECT_EQ(f.media.read("gone/deeper/b.mkv"), "B");
}

TEST(History, UndoFolderFailureKeepsItsText) {
  Fixture f;
  f.media.write("b2.mkv", "B");
  f.media.write("file", "a file where the folder should be");
  auto outcome = undo_history_entry({f.path("file/b.mkv"), f.path("b2.mkv")}, RenameAction::Move);
  EXPECT_EQ(field_of(outcome), "couldn't recreate the original folder: File exists (os error 17)");
  EXPECT_EQ(f.media.read("b2.mkv"), "B");
}

TEST(History, UndoOfMoveNeverReplacesWhatNowSitsAtTheSource) {
  Fixture f;
  f.media.write("a.mkv", "A");
  f.media.write("b.mkv", "B");
  f.rename({{f.path("a.mkv"), "a2.mkv"}, {f.path("b.mkv"), "b2.mkv"}}, RenameAction::Move);
  f.media.write("a.mkv", "someone else's");
  // A dangling link passes the test (links followed) but still holds the name.
  fs::create_symlink("nowhere", f.media.path() / "b.mkv");

  auto results = undo_rename_batch(f.app, list_rename_history(f.app).front().id);
  ASSERT_TRUE(results);
  for (int i : {0, 1}) EXPECT_EQ(status_of((*results)[i].outcome), "skippedConflict");
  EXPECT_EQ(field_of((*results)[0].outcome), f.path("a.mkv"));
  EXPECT_EQ(f.media.read("a.mkv"), "someone else's");
  EXPECT_EQ(f.media.read("a2.mkv"), "A");
  EXPECT_EQ(f.media.read("b2.mkv"), "B");
  EXPECT_TRUE(list_rename_history(f.app).empty()) << "the batch leaves the history anyway";
}

TEST(History, UndoOfCopiesKeepsACopyWhoseOriginalIsGone) {
  Fixture f;
  f.media.write("a.mkv", "A");
  f.media.write("b.mkv", "B");
  f.media.write("c.mkv", "C");
  f.rename({{f.path("a.mkv"), "a2.mkv"}, {f.path("b.mkv"), "b2.mkv"}, {f.path("c.mkv"), "c2.mkv"}},
           RenameAction::Copy);
  fs::remove(f.media.path() / "b.mkv");
  fs::remove(f.media.path() / "c2.mkv");

  auto results = undo_rename_batch(f.app, list_rename_history(f.app).front().id);
  ASSERT_TRUE(results);
  EXPECT_EQ(field_of((*results)[0].outcome), f.path("a.mkv"));
  EXPECT_FALSE(fs::exists(f.media.path() / "a2.mkv"));
  EXPECT_EQ(field_of((*results)[1].outcome), "the original is gone; the copy was kept");
  EXPECT_EQ(f.media.read("b2.mkv"), "B");
  EXPECT_EQ(field_of((*results)[2].outcome),
            "the copy/symlink is no longer at its recorded location");
  EXPECT_EQ(f.media.read("a.mkv"), "A");
}

TEST(History, UndoOfLinksRemovesThemEvenWhenTheSourceIsGone) {
  Fixture f;
  f.media.write("a.mkv", "A");
  f.media.write("b.mkv", "B");
  f.rename({{f.path("a.mkv"), "a2.mkv"}, {f.path("b.mkv"), "b2.mkv"}}, RenameAction::Symlink);
  fs::remove(f.media.path() / "b.mkv");
  fs::remove(f.media.path() / "a2.mkv");

  auto results = undo_rename_batch(f.app, list_rename_history(f.app).front().id);
  ASSERT_TRUE(results);
  EXPECT_EQ(field_of((*results)[0].outcome),
            "the copy/symlink is no longer at its recorded location");
  EXPECT_EQ(field_of((*results)[1].outcome), f.path("b.mkv"));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(f.media.path() / "b2.mkv")));
  EXPECT_EQ(f.media.read("a.mkv"), "A");
}

// An undo killed halfway has moved some files back; one whose history cannot
// be saved has moved them all. Either way the batch stays recorded, and the
// next undo finishes the job instead of failing the entries already back.
TEST(History, UndoCutShortOrUnsavedCanBeRunAgain) {
  Fixture f;
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) f.media.write(name, name);
  f.rename({{f.path("a.mkv"), "a2.mkv"}, {f.path("b.mkv"), "b2.mkv"}, {f.path("c.mkv"), "c2.mkv"}},
           RenameAction::Move);
  const auto id = list_rename_history(f.app).front().id;
  fs::rename(f.media.path() / "c2.mkv", f.media.path() / "c.mkv");  // where the kill came

  // The same history in a folder whose path is as long as a path may be
  // once "history.json" is added: it reads fine, but no temporary file can
  // be made beside it.
  std::string deep = f.config.str();
  while (deep.size() < 4075)
    deep += "/" + std::string(std::min<std::size_t>(250, 4075 - deep.size() - 1), 'd');
  fs::create_directories(deep);
  fs::copy_file(f.history_file(), deep + "/history.json");
  const AppHandle unsaved{.config_dir = deep};
  const auto before = f.config.read("history.json");
  auto undone = undo_rename_batch(unsaved, id);
  ASSERT_FALSE(undone);
  EXPECT_TRUE(undone.error().starts_with("couldn't write " + deep + "/history.json: "))
      << undone.error();
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) EXPECT_EQ(f.media.read(name), name);
  std::ifstream kept(deep + "/history.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), before);

  undone = undo_rename_batch(f.app, id);
  ASSERT_TRUE(undone) << undone.error();
  ASSERT_EQ(undone->size(), 3u);
  for (const auto& result : *undone) EXPECT_EQ(status_of(result.outcome), "reverted");
  EXPECT_EQ(field_of((*undone)[2].outcome), f.path("c.mkv"));
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) EXPECT_EQ(f.media.read(name), name);
  EXPECT_TRUE(list_rename_history(f.app).empty());
}

// The undo of a link removes only the link the rename made: a real file or
// another link put in its place is the user's.
TEST(History, UndoOfLinksLeavesWhatReplacedThem) {
  Fixture f;
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) f.media.write(name, name);
  f.rename({{f.path("a.mkv"), "a2.mkv"}, {f.path("b.mkv"), "b2.mkv"}, {f.path("c.mkv"), "c2.mkv"}},
           RenameAction::Symlink);
  fs::remove(f.media.path() / "a2.mkv");
  f.media.write("a2.mkv", "a real file now");
  fs::remove(f.media.path() / "b2.mkv");
  fs::create_symlink(f.path("c.mkv"), f.media.path() / "b2.mkv");

  auto results = undo_rename_batch(f.app, list_rename_history(f.app).front().id);
  ASSERT_TRUE(results);
  EXPECT_EQ(status_of((*results)[0].outcome), "skippedConflict");
  EXPECT_EQ(field_of((*results)[0].outcome), f.path("a2.mkv"));
  EXPECT_EQ(status_of((*results)[1].outcome), "skippedConflict");
  EXPECT_EQ(field_of((*results)[1].outcome), f.path("b2.mkv"));
  EXPECT_EQ(status_of((*results)[2].outcome), "reverted");
  EXPECT_EQ(f.media.read("a2.mkv"), "a real file now");
  EXPECT_EQ(fs::read_symlink(f.media.path() / "b2.mkv"), f.path("c.mkv"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.media.path() / "c2.mkv")));
}

// A window and a second process recording batches into one configuration
// folder: every batch of both is kept.
TEST(History, TwoProcessesAppendingLoseNoBatch) {
  Fixture f;
  constexpr int kEach = 20;
  auto append = [&](std::string_view tag) {
    for (int n = 0; n < kEach; ++n) {
      const std::string name = fmt::format("{}{}.mkv", tag, n);
      append_history_batch(f.app, {{f.path(name), files::Renamed{f.path("new-" + name)}}},
                           RenameAction::Move);
    }
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    append("child");
    ::_exit(0);
  }
  append("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::set<std::string> sources;
  for (const auto& batch : list_rename_history(f.app)) sources.insert(batch.entries[0].source);
  EXPECT_EQ(sources.size(), 2u * kEach);
}

TEST(History, AppendWithUnwritableHistoryStillLeavesTheRenames) {
  TempDir root;
  root.write("config", "a file where the folder should be");
  AppHandle app{.config_dir = (root.path() / "config").string()};
  root.write("a.mkv", "A");
  auto results = files::execute_rename_plan({{(root.path() / "a.mkv").string(), "b.mkv"}},
                                            RenameAction::Move, ConflictPolicy::Skip);
  append_history_batch(app, results, RenameAction::Move);
  EXPECT_EQ(root.read("b.mkv"), "A");
  EXPECT_TRUE(list_rename_history(app).empty());
}

}  // namespace
}  // namespace reelwright::history
