#include "application/history/history.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "application/history/journal.h"
#include "application/history/undo.h"
#include "application/stores/store_file.h"
#include "core/files/rename_executor.h"
#include "core/json/json_text.h"
#include "core/platform/file_io.h"
#include "core/platform/held_files.h"
#include "tests/host/child_process.h"
#include "tests/host/loop_volume.h"
#include "tests/host/refusing_volume.h"
#include "tests/host/temp_dir.h"

namespace reelwright::history {
namespace {

// A history saved whole through its lock, as a test lays one out.
Status save_history(const AppHandle& app, const std::vector<files::HistoryBatch>& batches) {
  auto lock = stores::lock_store(app, stores::StoreFile::History);
  if (!lock) return fail(lock.error());
  return stores::save_store_text(
      *lock, files::history_text(batches, files::HistoryLayout::Store, files::kHistoryByteBudget),
      [](std::string_view text) { return files::parse_history(text).has_value(); });
}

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

  // One file `name` made and moved to "new-<name>" as the rename command
  // does; why its batch was not recorded, if it was not.
  Status rename_one(const std::string& name) const {
    media.write(name, name);
    return rename_and_record(app, {{path(name), "new-" + name}}, RenameAction::Move,
                             ConflictPolicy::Skip)
        .history;
  }

  // Renames through the executor and records the batch, as the rename command does.
  std::vector<files::RenameResult> rename(std::vector<files::RenamePlanItem> items,
                                          RenameAction action) {
    auto done = rename_and_record(app, std::move(items), action, ConflictPolicy::Skip);
    EXPECT_TRUE(done.history) << done.history.error();
    return done.results;
  }
};

std::string status_of(const files::UndoOutcome& o) {
  return files::to_json(o)["status"].get<std::string>();
}
std::string status_of_rename(const files::RenameOutcome& o) {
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

// Undo takes away only what the rename made, as it made it: a copy the user
// edited since, a newer file saved at the copy's name, or a folder put at a
// moved file's name is theirs, reported and kept.
TEST(History, UndoKeepsWhatChangedSinceTheRename) {
  const std::string changed =
      "what is at the recorded location has changed since the rename; it was kept";
  struct Case {
    const char* what;
    RenameAction action;
    std::function<void(const fs::path& made)> change;
  } cases[] = {
      {"a copy edited since", RenameAction::Copy,
       [](const fs::path& made) { std::ofstream(made, std::ios::app) << " and more"; }},
      {"a newer file of the same size", RenameAction::Copy,
       [](const fs::path& made) {
         fs::remove(made);
         std::ofstream(made) << "film";
       }},
      {"a folder at the moved file's name", RenameAction::Move,
       [](const fs::path& made) {
         fs::rename(made, made.parent_path() / "elsewhere.mkv");
         fs::create_directories(made / "user's folder");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.media.write("a.mkv", "film");
    fs::last_write_time(f.media.path() / "a.mkv",
                        fs::last_write_time(f.media.path() / "a.mkv") - std::chrono::hours(1));
    f.rename({{f.path("a.mkv"), "b.mkv"}}, c.action);
    c.change(f.media.path() / "b.mkv");
    auto results = undo_rename_batch(f.app, list_rename_history(f.app).front().id);
    ASSERT_TRUE(results) << results.error();
    EXPECT_EQ(field_of((*results)[0].outcome), changed);
    EXPECT_TRUE(fs::exists(f.media.path() / "b.mkv")) << "kept";
    if (c.action == RenameAction::Move) {
      EXPECT_TRUE(fs::is_directory(f.media.path() / "b.mkv" / "user's folder"));
      EXPECT_FALSE(fs::exists(f.media.path() / "a.mkv"));
    }
  }
}

// A window and a second process recording batches into one configuration
// folder: every batch of both is kept.
TEST(History, TwoProcessesAppendingLoseNoBatch) {
  Fixture f;
  constexpr int kEach = 20;
  auto append = [&](std::string_view tag) {
    for (int n = 0; n < kEach; ++n) {
      ASSERT_TRUE(f.rename_one(fmt::format("{}{}.mkv", tag, n)));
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

TEST(History, AppendWithUnwritableHistoryStillLeavesTheRenamesAndSaysWhy) {
  TempDir root;
  root.write("config", "a file where the folder should be");
  AppHandle app{.config_dir = (root.path() / "config").string()};
  root.write("a.mkv", "A");
  auto done = rename_and_record(app, {{(root.path() / "a.mkv").string(), "b.mkv"}},
                                RenameAction::Move, ConflictPolicy::Skip);
  EXPECT_EQ(root.read("b.mkv"), "A");
  ASSERT_EQ(done.results.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<files::Renamed>(done.results[0].outcome));
  ASSERT_FALSE(done.history);
  EXPECT_EQ(done.history.error(),
            "couldn't create " + (root.path() / "config").string() + ": File exists (os error 17)");
  EXPECT_TRUE(list_rename_history(app).empty());
}

// A path of the length real libraries have, so that a 100,000-file batch
// takes what it takes in life: about 48 MiB of history.json.
std::string long_path(std::string_view folder, int batch, int i) {
  return fmt::format(
      "{}/Television/The Long Running Series Name (2009)/Season {:02}/"
      "The.Long.Running.Series.Name.S{:02}E{:05}.An.Episode.Title.Of.Some.Length."
      "1080p.WEB-DL.DDP5.1.H.264-GROUP.mkv",
      folder, batch, batch, i);
}

// Together far above the 64 MiB that was once the read bound: everything the
// program writes, it reads back, lists and can undo.
TEST(History, ThreeBatchesOfAHundredThousandFilesStayListedAndUndoable) {
  Fixture f;
  constexpr int kFiles = 100000;
  f.media.write("real.mkv", "R");
  fs::rename(f.media.path() / "real.mkv", f.media.path() / "moved.mkv");
  std::vector<HistoryBatch> stored;
  for (int b = 0; b < 3; ++b) {
    std::vector<files::HistoryEntry> entries;
    entries.reserve(kFiles);
    // The oldest batch holds one file that is really there to move back.
    if (b == 0) entries.push_back({f.path("real.mkv"), f.path("moved.mkv")});
    for (int i = static_cast<int>(entries.size()); i < kFiles; ++i)
      entries.push_back(
          {long_path(f.media.str(), b, i), long_path(f.media.str(), b, i) + ".renamed.mkv"});
    push_history_batch(stored, files::batch_of(RenameAction::Move, std::move(entries),
                                               std::uint64_t(b + 1), std::uint64_t(b + 1)));
  }
  ASSERT_TRUE(save_history(f.app, stored));
  EXPECT_GT(fs::file_size(f.history_file()), std::uintmax_t{100} << 20);

  auto batches = list_rename_history(f.app);
  ASSERT_EQ(batches.size(), 3u);
  for (const auto& batch : batches) EXPECT_EQ(batch.entries.size(), std::size_t{kFiles});
  auto undone = undo_rename_batch(f.app, batches.back().id);
  ASSERT_TRUE(undone) << undone.error();
  ASSERT_EQ(undone->size(), std::size_t{kFiles});
  EXPECT_EQ(status_of(undone->front().outcome), "reverted");
  EXPECT_EQ(f.media.read("real.mkv"), "R");
  EXPECT_EQ(list_rename_history(f.app).size(), 2u);
}

// The budget drops the oldest batches, as the 50-batch rule does, but never
// the newest, however large: whatever is written reads back.
TEST(History, PastTheByteBudgetTheOldestBatchesGoNeverTheNewest) {
  HistoryBatch small{"small", 1, RenameAction::Move, {{"s", "n"}}};
  HistoryBatch large{"large", 2, RenameAction::Move, {}};
  large.entries.assign(10, {std::string(100, 'x'), std::string(100, 'y')});
  const auto whole = files::history_text({large, small}, files::HistoryLayout::Store);
  EXPECT_EQ(whole, json::store_text(files::to_json(std::vector{large, small})));
  EXPECT_EQ(files::history_text({large, small}, files::HistoryLayout::Store, 100),
            json::store_text(files::to_json(std::vector{large})));
  EXPECT_EQ(files::history_text({large, small}, files::HistoryLayout::Compact),
            files::to_json(std::vector{large, small}).dump());
}

// Runs `body` as two processes at once, each as another account when this
// one is root, and expects both to succeed.
void in_two_other_processes(const std::function<int(std::string_view tag)>& body) {
  std::vector<pid_t> children;
  for (std::string_view tag : {"first", "second"})
    children.push_back(testing::start_child([&, tag] {
      if (!testing::drop_root()) return 99;
      return body(tag);
    }));
  for (pid_t pid : children) EXPECT_EQ(testing::wait_child(pid), 0);
}

// "history.json.lock" left by another account, or made read-only: it can only
// be opened for reading, and flock still works through that.
TEST(History, ALockFileOpenOnlyForReadingStillKeepsTwoProcessesApart) {
  Fixture f;
  ASSERT_TRUE(testing::give_to_dropped_account(f.config.path().c_str()));
  f.config.write("history.json.lock", "");
  fs::permissions(f.config.path() / "history.json.lock",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(f.media.path(), fs::perms::all);
  constexpr int kEach = 20;
  in_two_other_processes([&](std::string_view tag) {
    for (int n = 0; n < kEach; ++n) {
      if (!f.rename_one(fmt::format("{}{}.mkv", tag, n))) return 1;
    }
    return 0;
  });
  ASSERT_EQ(::chown(f.config.path().c_str(), ::geteuid(), ::getegid()), 0);  // to read it here
  EXPECT_EQ(list_rename_history(f.app).size(), 2u * kEach);
}

TEST(History, ALockFileThatCannotBeOpenedStopsTheChangeAndSaysWhich) {
  Fixture f;
  ASSERT_TRUE(testing::give_to_dropped_account(f.config.path().c_str()));
  f.config.write("history.json.lock", "");
  fs::permissions(f.config.path() / "history.json.lock", fs::perms::none);
  const std::string expected =
      fmt::format("couldn't lock {0}: couldn't open {0}.lock: Permission denied (os error 13)",
                  f.history_file().string());
  // A file the dropped account may move, so that the batch has something to record.
  fs::permissions(f.media.path(), fs::perms::all);
  f.media.write("a.mkv", "A");
  const pid_t child = testing::start_child([&] {
    if (!testing::drop_root()) return 99;
    const auto appended = rename_and_record(f.app, {{f.path("a.mkv"), "new-a.mkv"}},
                                            RenameAction::Move, ConflictPolicy::Skip)
                              .history;
    if (appended || appended.error() != expected) return 1;
    const auto undone = undo_rename_batch(f.app, "batch-1");
    if (undone || undone.error() != expected) return 2;
    return fs::exists(f.history_file()) ? 3 : 0;
  });
  EXPECT_EQ(testing::wait_child(child), 0);
}

// Another process takes the history's lock and never lets go.
struct HungHolder {
  pid_t pid = -1;
  explicit HungHolder(const fs::path& lock_file) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = testing::start_child([&] {
      const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    });
    ::close(ready[1]);
    char c;
    if (::read(ready[0], &c, 1) != 1) pid = -1;
    ::close(ready[0]);
  }
  ~HungHolder() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    testing::wait_child(pid);
  }
};

TEST(History, AHungLockHolderMakesChangesFailInBoundedTime) {
  Fixture f;
  ASSERT_TRUE(save_history(f.app, {{"batch-1", 1, RenameAction::Move, {{"s", "n"}}}}));
  f.app.store_lock_wait = std::chrono::milliseconds(300);
  f.media.write("a.mkv", "A");
  HungHolder holder(f.config.path() / "history.json.lock");
  ASSERT_GT(holder.pid, 0);
  const std::string locked = f.history_file().string() + " is locked by another process";

  // Asked from threads, so that a wait without end fails the test.
  auto renamed = std::async(std::launch::async, [&] {
    return rename_and_record(f.app, {{f.path("a.mkv"), "b.mkv"}}, RenameAction::Move,
                             ConflictPolicy::Skip);
  });
  ASSERT_EQ(renamed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto done = renamed.get();
  EXPECT_EQ(status_of_rename(done.results.at(0).outcome), "renamed");
  EXPECT_EQ(f.media.read("b.mkv"), "A") << "the file stays moved";
  ASSERT_FALSE(done.history);
  EXPECT_EQ(done.history.error(), locked);
  EXPECT_TRUE(done.pending) << "kept in its journal";

  auto listed = std::async(std::launch::async, [&] { return list_rename_history(f.app); });
  ASSERT_EQ(listed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(listed.get().size(), 1u) << "read as it stands";
  auto undone = std::async(std::launch::async, [&] { return undo_rename_batch(f.app, "batch-1"); });
  ASSERT_EQ(undone.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto refused = undone.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), locked);

  // Once the history is free, the batch is there to undo, once.
  ::kill(holder.pid, SIGKILL);
  testing::wait_child(holder.pid);
  holder.pid = -1;
  ASSERT_EQ(list_rename_history(f.app).size(), 2u);
  const auto batches = list_rename_history(f.app);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].entries.at(0).new_path, f.path("b.mkv"));
  ASSERT_TRUE(undo_rename_batch(f.app, batches[0].id));
  EXPECT_EQ(f.media.read("a.mkv"), "A");
}

std::vector<fs::path> journals_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".journal") found.push_back(e.path());
  return found;
}

// A batch killed after its first move, run again at once while another
// access holds the history, so the rerun cannot take the killed batch in
// before it moves: the rerun's moves of the same files onto the same names
// still prove nothing of the killed batch's records. Each move listed once.
TEST(History, ABatchRunAgainWhileTheHistoryIsBusyListsEachMoveOnce) {
  Fixture f;
  std::vector<files::RenamePlanItem> plan;
  for (const char* name : {"a", "b", "c"}) {
    f.media.write(fmt::format("{}.mkv", name), name);
    plan.push_back({f.path(fmt::format("{}.mkv", name)), fmt::format("new-{}.mkv", name)});
  }
  {
    auto journal = BatchJournal::start(stores::history_file_path(f.app), RenameAction::Move);
    for (const auto& item : plan)
      journal.before_action({0, item.source, f.path(item.new_name), false});
    fs::rename(plan[0].source, f.path("new-a.mkv"));
    journal.renamed({plan[0].source, files::Renamed{f.path("new-a.mkv")}});
  }  // killed: the journal stays, held by nobody
  f.app.store_lock_wait = std::chrono::milliseconds(300);
  {
    HungHolder holder(f.config.path() / "history.json.lock");
    ASSERT_GT(holder.pid, 0);
    const auto done = rename_and_record(f.app, plan, RenameAction::Move, ConflictPolicy::Skip);
    ASSERT_FALSE(done.history);
    EXPECT_TRUE(done.pending);
  }
  std::multiset<std::string> listed;
  for (const auto& batch : list_rename_history(f.app))
    for (const auto& entry : batch.entries) listed.insert(entry.new_path);
  EXPECT_EQ(listed, (std::multiset<std::string>{f.path("new-a.mkv"), f.path("new-b.mkv"),
                                                f.path("new-c.mkv")}));
  EXPECT_TRUE(journals_in(f.config.path()).empty());
}

std::size_t count_named(const fs::path& folder, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    n += e.path().filename().string().starts_with(prefix);
  return n;
}

// A rename killed with SIGKILL half way: the files it moved are a batch in
// the history at the next access, and Undo brings every one back.
TEST(History, ABatchKilledHalfWayIsRecordedAndUndone) {
  Fixture f;
  constexpr int kFiles = 20000;
  std::vector<files::RenamePlanItem> plan;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = fmt::format("old-{}.mkv", i);
    f.media.write(name, name);
    plan.push_back({f.path(name), fmt::format("new-{}.mkv", i)});
  }
  // Killed some 3,000 steps in: a couple of thousand moves made.
  const pid_t child = testing::start_child_killed_when(
      [&] {
        (void)rename_and_record(f.app, plan, RenameAction::Move, ConflictPolicy::Skip);
        return 0;
      },
      [steps = 0]() mutable { return ++steps > 3000; });
  ASSERT_EQ(testing::wait_child(child), 128 + SIGKILL);
  const std::size_t moved = count_named(f.media.path(), "new-");
  ASSERT_LT(moved, std::size_t{kFiles}) << "the kill was to come half way";

  const auto batches = list_rename_history(f.app);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].entries.size(), moved);
  EXPECT_EQ(count_named(f.config.path(), "history.json."), 1u) << "only the lock file is left";
  auto undone = undo_rename_batch(f.app, batches[0].id);
  ASSERT_TRUE(undone) << undone.error();
  for (const auto& result : *undone) EXPECT_EQ(status_of(result.outcome), "reverted");
  EXPECT_EQ(count_named(f.media.path(), "new-"), 0u);
  EXPECT_EQ(count_named(f.media.path(), "old-"), std::size_t{kFiles});
}

// A kill (or a power cut that never flushed the journal's removal) after
// history.json was saved leaves the journal of a batch already there: it
// adds nothing, whether its batch had finished or was itself recovered.
TEST(History, AJournalWhoseBatchIsAlreadyRecordedAddsNothing) {
  for (const bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "a finished batch" : "a batch recovered from its journal");
    Fixture f;
    f.media.write("a.mkv", "A");
    const fs::path kept = f.config.path() / "kept";
    {
      auto journal = BatchJournal::start(stores::history_file_path(f.app), RenameAction::Move);
      journal.before_action({0, f.path("a.mkv"), f.path("b.mkv"), false});
      fs::rename(f.media.path() / "a.mkv", f.media.path() / "b.mkv");
      journal.renamed({f.path("a.mkv"), files::Renamed{f.path("b.mkv")}});
      if (finished)
        journal.finish(
            files::batch_of(RenameAction::Move, {{f.path("a.mkv"), f.path("b.mkv")}}, 5, 5));
      // The journal as it stands at the kill, with its time.
      const auto path = journals_in(f.config.path()).at(0);
      fs::copy_file(path, kept);
      fs::last_write_time(kept, fs::last_write_time(path));
      if (finished) {
        ASSERT_TRUE(save_history(
            f.app, {{"batch-5", 5, RenameAction::Move, {{f.path("a.mkv"), f.path("b.mkv")}}}}));
      }
    }
    ASSERT_EQ(list_rename_history(f.app).size(), 1u);
    const auto journal = journals_in(f.config.path());
    if (!journal.empty()) fs::remove(journal[0]);
    fs::copy_file(kept, f.config.path() / "history.json.0badf00d.journal");
    fs::last_write_time(f.config.path() / "history.json.0badf00d.journal",
                        fs::last_write_time(kept));

    const auto batches = list_rename_history(f.app);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(journals_in(f.config.path()).empty());
    ASSERT_TRUE(undo_rename_batch(f.app, batches[0].id));
    EXPECT_EQ(f.media.read("a.mkv"), "A");
    EXPECT_TRUE(list_rename_history(f.app).empty());
  }
}

// A kill after an item's file work was done but before it was logged: the
// file the disk proves done is in the batch, whatever the action, so Undo
// takes it back and nothing is left in no batch.
TEST(History, AnItemDoneButNotLoggedIsRecovered) {
  for (auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
    SCOPED_TRACE(std::string(files::rename_action_text(action)));
    Fixture f;
    f.media.write("a.mkv", "A");
    f.media.write("c.mkv", "C");
    {
      auto journal = BatchJournal::start(stores::history_file_path(f.app), action);
      auto first = files::execute_plan_item(f.path("c.mkv"), "d.mkv", action, ConflictPolicy::Skip);
      journal.renamed({f.path("c.mkv"), first});
      journal.before_action({1, f.path("a.mkv"), f.path("b.mkv"), false});
      // The kill comes right after the item's work: its "done" is never written.
      ASSERT_TRUE(std::holds_alternative<files::Renamed>(
          files::execute_plan_item(f.path("a.mkv"), "b.mkv", action, ConflictPolicy::Skip)));
    }
    const auto batches = list_rename_history(f.app);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].entries.size(), 2u);
    EXPECT_EQ(batches[0].entries[1].new_path, f.path("b.mkv"));
    auto undone = undo_rename_batch(f.app, batches[0].id);
    ASSERT_TRUE(undone) << undone.error();
    for (const auto& result : *undone) EXPECT_EQ(status_of(result.outcome), "reverted");
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.media.path() / "b.mkv")));
    EXPECT_EQ(f.media.read("a.mkv"), "A");
  }
}

// A gibibyte named like a journal that is none: read no further than its
// first line at each access, and left where it is.
TEST(History, AHugeFileNamedLikeAJournalIsLeftAlone) {
  Fixture f;
  const fs::path junk = f.config.path() / "history.json.0c1d2e3f.journal";
  std::ofstream(junk) << "these are not the records you are looking for\n";
  fs::resize_file(junk, std::uintmax_t{1} << 30);
  ASSERT_TRUE(f.rename_one("a.mkv"));
  EXPECT_EQ(list_rename_history(f.app).size(), 1u);
  EXPECT_EQ(fs::file_size(junk), std::uintmax_t{1} << 30);
}

// A save killed while it writes leaves its temporary file; the next save
// removes it, but never one that a running process is still writing.
TEST(History, LeftoversOfAKilledSaveGoAtTheNextSave) {
  Fixture f;
  std::vector<HistoryBatch> big(1, {"batch-1", 1, RenameAction::Move, {}});
  for (int i = 0; i < 200000; ++i)
    big[0].entries.push_back({long_path("/m", 1, i), long_path("/m", 2, i)});
  auto temporaries = [&] { return count_named(f.config.path(), ".history.json."); };
  // Killed at its first step once its temporary file is there.
  const pid_t saver = testing::start_child_killed_when(
      [&] { return save_history(f.app, big) ? 0 : 1; }, [&] { return temporaries() > 0; });
  ASSERT_EQ(testing::wait_child(saver), 128 + SIGKILL) << "the kill was to come mid-save";
  ASSERT_EQ(temporaries(), 1u);

  // One that another process holds while it writes it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const fs::path live = f.config.path() / ".history.json.0badf00d.tmp";
  const pid_t writer = testing::start_child([&] {
    auto held = platform::create_held_file(live.string(), platform::HeldAccess::write);
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
    return held ? 0 : 1;
  });
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  ASSERT_TRUE(f.rename_one("a.mkv"));
  EXPECT_EQ(temporaries(), 1u);
  EXPECT_TRUE(fs::exists(live)) << "still being written";
  ::kill(writer, SIGKILL);
  testing::wait_child(writer);
  ASSERT_TRUE(save_history(f.app, list_rename_history(f.app)));
  EXPECT_EQ(temporaries(), 0u);
}

// Waits until a change made now gets a later change time than `than`, so
// that the changes below are ones the file's times could tell from the save
// (on a volume whose clock ticks coarsely, one in the same tick could not).
void wait_until_changes_come_after(const fs::path& folder, const timespec& than) {
  const fs::path probe = folder / "clock-probe";
  for (;;) {
    std::ofstream(probe) << "x";
    struct stat st {};
    ASSERT_EQ(::stat(probe.c_str(), &st), 0);
    if (st.st_ctim.tv_sec > than.tv_sec ||
        (st.st_ctim.tv_sec == than.tv_sec && st.st_ctim.tv_nsec > than.tv_nsec))
      break;
  }
  fs::remove(probe);
}

// Another writer changes history.json after this process saved it: the next
// save reads it again, however little of the file the change shows. Their
// history replacing ours is kept; a text in place of ours that the reader
// refuses, of its very size, is set aside as any unreadable file is.
TEST(History, AFileChangedSinceThisProcessSavedItIsReadAgain) {
  enum class How { Replaced, WrittenInPlace, WrittenInPlaceWithItsTimeSetBack };
  for (const How how :
       {How::Replaced, How::WrittenInPlace, How::WrittenInPlaceWithItsTimeSetBack}) {
    SCOPED_TRACE(static_cast<int>(how));
    Fixture f;
    ASSERT_TRUE(f.rename_one("a.mkv"));
    ASSERT_TRUE(f.rename_one("b.mkv"));
    const std::vector<HistoryBatch> theirs = {{"theirs", 1, RenameAction::Move, {{"/s", "/n"}}}};
    std::string garbage;
    if (how == How::Replaced) {
      ASSERT_TRUE(save_history(f.app, theirs));
    } else {
      garbage.assign(fs::file_size(f.history_file()), '#');
      struct stat saved {};
      ASSERT_EQ(::stat(f.history_file().c_str(), &saved), 0);
      wait_until_changes_come_after(f.media.path(), saved.st_ctim);
      const int fd = ::open(f.history_file().c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 0),
                static_cast<ssize_t>(garbage.size()));
      if (how == How::WrittenInPlaceWithItsTimeSetBack) {
        const timespec times[2] = {saved.st_atim, saved.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
      }
      ::close(fd);
    }
    ASSERT_TRUE(f.rename_one("c.mkv"));
    const auto listed = list_rename_history(f.app);
    ASSERT_EQ(listed.size(), garbage.empty() ? 2u : 1u);
    EXPECT_EQ(listed[0].entries[0].source, f.path("c.mkv"));
    if (garbage.empty()) {
      EXPECT_TRUE(files::same_batch(listed[1], theirs[0]));
    } else {
      std::size_t set_aside = 0;
      for (const auto& e : fs::directory_iterator(f.config.path()))
        if (e.path().filename().string().starts_with("history.json.unreadable-")) {
          ++set_aside;
          EXPECT_EQ(f.config.read(e.path().filename().string()), garbage);
        }
      EXPECT_EQ(set_aside, 1u);
    }
  }
}

// The crash tests' seam in a child: counts the steps, and at step
// `g_stop_at` fails it, ends the process, or first cuts the power of the
// volume `g_cut` is open on (shut down without flushing its log).
enum class Stop { Fail, Kill, Cut };
#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, std::uint32_t)
#endif
int g_steps = 0;
int g_stop_at = 0;
Stop g_stop = Stop::Fail;
int g_cut = -1;
int stop_at_step() {
  if (++g_steps != g_stop_at) return 0;
  if (g_stop == Stop::Cut) {
    std::uint32_t no_log_flush = 2;  // FS_GOING_FLAGS_NOLOGFLUSH
    (void)::ioctl(g_cut, FS_IOC_SHUTDOWN, &no_log_flush);
  }
  if (g_stop != Stop::Fail) ::kill(::getpid(), SIGKILL);
  return EIO;
}

// The second rename of a process, whose save finds the file its first one
// saved, stopped at each of its steps. Then a fresh process takes
// the next access: every moved file is listed once, history.json reads back
// as written and nothing is left behind. The stopped and the checking
// processes are children, so this one holds nothing on the volume.
void stop_a_second_save_at_every_step(
    const fs::path& root, const std::vector<Stop>& stops,
    const std::function<bool()>& after_stop = [] { return true; }) {
  int run = 0;
  // How many steps the second rename took, stopped at `at` (0: nowhere).
  const auto rename_twice = [&](const fs::path& at_root, int at, Stop stop) {
    return testing::wait_child(testing::start_child([&] {
      const AppHandle app{.config_dir = (at_root / "config").string()};
      fs::create_directories(at_root / "media");
      for (const char* name : {"a.mkv", "b.mkv"}) std::ofstream(at_root / "media" / name) << name;
      // The files laid out are on the disk before anything is stopped.
      if (const int fd = ::open(at_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        (void)::syncfs(fd);
        ::close(fd);
      }
      for (const char* name : {"a.mkv", "b.mkv"}) {
        if (std::string_view(name) == "b.mkv") {
          g_cut = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          g_stop_at = at;
          g_stop = stop;
          platform::install_file_step_hook(stop_at_step);
        }
        (void)rename_and_record(app,
                                {{(at_root / "media" / name).string(), std::string("new-") + name}},
                                RenameAction::Move, ConflictPolicy::Skip);
      }
      return std::min(g_steps, 100);
    }));
  };
  const int steps = rename_twice(root / "count", 0, Stop::Fail);
  ASSERT_GT(steps, 3);
  ASSERT_LT(steps, 100);
  for (const Stop stop : stops) {
    for (int at = 1; at <= steps; ++at) {
      SCOPED_TRACE(fmt::format("stopped ({}) at step {} of {}", static_cast<int>(stop), at, steps));
      const fs::path here = root / std::to_string(++run);
      const int status = rename_twice(here, at, stop);
      ASSERT_EQ(status == 128 + SIGKILL, stop != Stop::Fail);
      ASSERT_TRUE(after_stop());
      ASSERT_EQ(testing::wait_child(testing::start_child([&] {
                  const AppHandle app{.config_dir = (here / "config").string()};
                  return list_rename_history(app).empty() ? 1 : 0;
                })),
                0);
      std::ifstream in(here / "config" / "history.json", std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      const auto batches = files::parse_history(text);
      ASSERT_TRUE(batches) << text;
      EXPECT_EQ(files::history_text(*batches, files::HistoryLayout::Store), text);
      std::multiset<std::string> sources;
      for (const auto& batch : *batches)
        for (const auto& entry : batch.entries) sources.insert(entry.source);
      EXPECT_EQ(sources.count((here / "media" / "a.mkv").string()), 1u) << text;
      EXPECT_EQ(sources.count((here / "media" / "b.mkv").string()),
                fs::exists(here / "media" / "new-b.mkv") ? 1u : 0u);
      for (const auto& e : fs::directory_iterator(here / "config")) {
        const auto name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with(".history.json.") || name.ends_with(".journal")) << name;
      }
    }
  }
}

TEST(History, ASecondSaveOfAProcessStoppedAtAnyStepLosesNothing) {
  TempDir local;
  stop_a_second_save_at_every_step(local.path(), {Stop::Kill, Stop::Fail});
}

// On a volume of a user-space file system whose locks exclude nobody (the
// lock entry stands in for them) and which has no no-replace rename.
TEST(History, ASecondSaveOfAProcessOnAVolumeWhoseLocksExcludeNobodyLosesNothing) {
  testing::RefusingVolume volume(testing::VolumeLocks::Shared);
  SKIP_WITHOUT_VOLUME(volume);
  stop_a_second_save_at_every_step(volume.path(), {Stop::Kill, Stop::Fail});
}

TEST(History, ASecondSaveOfAProcessCutOffByAPowerCutLosesNothing) {
  testing::LoopVolume volume;
  if (!volume.unavailable().empty()) GTEST_SKIP() << volume.unavailable();
  stop_a_second_save_at_every_step(volume.path(), {Stop::Cut}, [&] { return volume.remount(); });
}

}  // namespace
}  // namespace reelwright::history
