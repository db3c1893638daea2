#include "core/files/rename_executor.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/platform/file_identity.h"
#include "core/platform/held_files.h"
#include "tests/host/child_process.h"
#include "tests/host/refusing_volume.h"
#include "tests/host/temp_dir.h"

namespace reelwright::files {
namespace {

namespace fs = std::filesystem;
using testing::RefusingVolume;
using testing::TempDir;

std::string status_of(const RenameOutcome& o) { return to_json(o)["status"].get<std::string>(); }

// The outcome's one field, whatever the variant.
std::string field_of(const RenameOutcome& o) {
  auto j = to_json(o);
  for (const char* key : {"newPath", "existingPath", "error"})
    if (j.contains(key)) return j[key].get<std::string>();
  return "";
}

bool is_link(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

// Every file of a flat folder with its content (links followed).
std::map<std::string, std::string> files_in(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const auto name = entry.path().filename().string();
    found[name] = dir.read(name);
  }
  return found;
}

TEST(RenameExecutor, RejectsBadNewNamesBeforeTouchingTheDisk) {
  struct Case {
    const char* new_name;
    const char* reason;
  };
  const Case cases[] = {
      {"", "empty"},
      {"Show\\Season 1.mkv", "backslashes aren't allowed - use / to organize into subfolders"},
      {"Show//x.mkv", "contains an empty path segment (e.g. a leading, trailing, or doubled '/')"},
      {"/x.mkv", "contains an empty path segment (e.g. a leading, trailing, or doubled '/')"},
      {"Show/", "contains an empty path segment (e.g. a leading, trailing, or doubled '/')"},
      {"../x.mkv", "contains a '.' or '..' path segment"},
      {"a/./b.mkv", "contains a '.' or '..' path segment"},
      // The first bad segment decides.
      {"a/../b//c", "contains a '.' or '..' path segment"},
  };
  TempDir dir;
  const auto source = dir.write("a.mkv", "A").string();
  for (const auto& c : cases) {
    auto outcome = execute_plan_item(source, c.new_name, RenameAction::Move, ConflictPolicy::Skip);
    EXPECT_EQ(field_of(outcome),
              std::string("\"") + c.new_name + "\" is not a valid target: " + c.reason)
        << c.new_name;
  }
  EXPECT_EQ(dir.read("a.mkv"), "A");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RenameExecutor, AcceptsOddButValidSegments) {
  TempDir dir;
  const auto source = dir.write("a.mkv", "A").string();
  auto outcome = execute_plan_item(source, "a/.../b.mkv", RenameAction::Move, ConflictPolicy::Skip);
  EXPECT_EQ(status_of(outcome), "renamed");
  EXPECT_EQ(dir.read("a/.../b.mkv"), "A");
}

TEST(RenameExecutor, SourceWithoutParentFails) {
  for (const char* source : {"", "/"}) {
    auto outcome = execute_plan_item(source, "x.mkv", RenameAction::Move, ConflictPolicy::Skip);
    EXPECT_EQ(field_of(outcome), "source has no parent directory") << source;
  }
}

TEST(RenameExecutor, SameNameIsUnchangedWithoutLookingAtTheDisk) {
  // The source does not exist: any file system call would have failed.
  auto outcome =
      execute_plan_item("/no/such/dir//a.mkv", "a.mkv", RenameAction::Move, ConflictPolicy::Skip);
  EXPECT_TRUE(std::holds_alternative<Unchanged>(outcome));
}

TEST(RenameExecutor, LetterCaseChangeIsCarriedOut) {
  TempDir dir;
  const auto source = dir.write("show.mkv", "A").string();
  auto outcome = execute_plan_item(source, "Show.mkv", RenameAction::Move, ConflictPolicy::Skip);
  EXPECT_EQ(field_of(outcome), (dir.path() / "Show.mkv").string());
  EXPECT_EQ(dir.read("Show.mkv"), "A");
  EXPECT_FALSE(fs::exists(dir.path() / "show.mkv"));
}

TEST(RenameExecutor, EveryActionWithoutConflict) {
  for (auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
    TempDir dir;
    const auto source = dir.write("a.mkv", "A").string();
    auto outcome = execute_plan_item(source, "b.mkv", action, ConflictPolicy::Skip);
    SCOPED_TRACE(std::string(rename_action_text(action)));
    EXPECT_EQ(status_of(outcome), "renamed");
    EXPECT_EQ(dir.read("b.mkv"), "A");
    EXPECT_EQ(fs::exists(source), action != RenameAction::Move);
    EXPECT_EQ(is_link(dir.path() / "b.mkv"), action == RenameAction::Symlink);
    if (action == RenameAction::Symlink) {
      EXPECT_EQ(fs::read_symlink(dir.path() / "b.mkv"), source);
    }
  }
}

// Every policy with every action against a file already at the target.
TEST(RenameExecutor, ConflictPolicyMatrix) {
  struct Expect {
    const char* status;
    const char* lands_at;  // where the source's content ends up; "" for nowhere new
  };
  const auto expect = [](ConflictPolicy p) {
    switch (p) {
      case ConflictPolicy::Skip:
        return Expect{"skippedConflict", ""};
      case ConflictPolicy::AutoNumber:
        return Expect{"renamed", "b (1).mkv"};
      case ConflictPolicy::Override:
        return Expect{"renamed", "b.mkv"};
    }
    return Expect{};
  };
  for (auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
    for (auto policy :
         {ConflictPolicy::Skip, ConflictPolicy::AutoNumber, ConflictPolicy::Override}) {
      SCOPED_TRACE(std::string(rename_action_text(action)) + " / " +
                   std::string(conflict_policy_text(policy)));
      TempDir dir;
      const auto source = dir.write("a.mkv", "A").string();
      dir.write("b.mkv", "old");
      const auto e = expect(policy);
      auto outcome = execute_plan_item(source, "b.mkv", action, policy);
      EXPECT_EQ(status_of(outcome), e.status);
      if (std::string(e.lands_at).empty()) {
        EXPECT_EQ(field_of(outcome), (dir.path() / "b.mkv").string());
        EXPECT_EQ(dir.read("b.mkv"), "old");
        EXPECT_EQ(dir.read("a.mkv"), "A");
        continue;
      }
      EXPECT_EQ(field_of(outcome), (dir.path() / e.lands_at).string());
      EXPECT_EQ(dir.read(e.lands_at), "A");
      EXPECT_EQ(is_link(dir.path() / e.lands_at), action == RenameAction::Symlink);
      EXPECT_EQ(fs::exists(source), action != RenameAction::Move);
      if (policy == ConflictPolicy::AutoNumber) {
        EXPECT_EQ(dir.read("b.mkv"), "old");
      }
    }
  }
}

TEST(RenameExecutor, OverrideNeverReplacesAFolder) {
  for (auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
    TempDir dir;
    const auto source = dir.write("a.mkv", "A").string();
    dir.write("b.mkv/inside", "kept");
    auto outcome = execute_plan_item(source, "b.mkv", action, ConflictPolicy::Override);
    EXPECT_EQ(status_of(outcome), "skippedConflict");
    EXPECT_EQ(dir.read("b.mkv/inside"), "kept");
    EXPECT_EQ(dir.read("a.mkv"), "A");
  }
}

TEST(RenameExecutor, AutoNumberForms) {
  struct Case {
    const char* existing[2];
    const char* new_name;
    const char* expected;
  };
  const Case cases[] = {
      {{"Name.mkv", "Name (1).mkv"}, "Name.mkv", "Name (2).mkv"},
      {{"Name", nullptr}, "Name", "Name (1)"},
      {{".hidden", nullptr}, ".hidden", ".hidden (1)"},
      {{"dotted.", nullptr}, "dotted.", "dotted (1)."},
      {{"sub/x.mkv", nullptr}, "sub/x.mkv", "sub/x (1).mkv"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto source = dir.write("a.src", "A").string();
    for (const char* e : c.existing)
      if (e) dir.write(e, "old");
    auto outcome =
        execute_plan_item(source, c.new_name, RenameAction::Move, ConflictPolicy::AutoNumber);
    EXPECT_EQ(field_of(outcome), (dir.path() / c.expected).string()) << c.new_name;
    EXPECT_EQ(dir.read(c.expected), "A") << c.new_name;
  }
}

TEST(RenameExecutor, AutoNumberGivesUpAfter999) {
  TempDir dir;
  const auto source = dir.write("a.src", "A").string();
  dir.write("Name.mkv", "old");
  for (int n = 1; n <= 999; ++n) dir.write("Name (" + std::to_string(n) + ").mkv", "old");
  auto outcome =
      execute_plan_item(source, "Name.mkv", RenameAction::Move, ConflictPolicy::AutoNumber);
  EXPECT_EQ(field_of(outcome), "couldn't find a free auto-numbered name (tried up to 999)");
  EXPECT_EQ(dir.read("a.src"), "A");
  EXPECT_FALSE(fs::exists(dir.path() / "Name (1000).mkv"));
}

TEST(RenameExecutor, CreatesSubfoldersAndKeepsTypedSeparators) {
  TempDir dir;
  const auto source = dir.write("a.mkv", "A").string();
  auto outcome = execute_plan_item(source, "Show/Season 1/Show - S01E01.mkv", RenameAction::Move,
                                   ConflictPolicy::Skip);
  EXPECT_EQ(field_of(outcome), dir.str() + "/Show/Season 1/Show - S01E01.mkv");
  EXPECT_EQ(dir.read("Show/Season 1/Show - S01E01.mkv"), "A");
}

// A link that stands at a subfolder's name before the run leads every action
// where it points, the missing folders below it made there; the answer keeps
// the path as typed.
TEST(RenameExecutor, ALinkAtASubfolderNameLeadsTheActionWhereItPoints) {
  for (const auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
    SCOPED_TRACE(std::string(rename_action_text(action)));
    TempDir dir;
    const auto source = dir.write("media/a.mkv", "A").string();
    fs::create_directories(dir.path() / "library/Show");
    fs::create_directory_symlink(dir.path() / "library/Show", dir.path() / "media/Show");
    const auto outcome =
        execute_plan_item(source, "Show/Season 1/a.mkv", action, ConflictPolicy::Skip);
    EXPECT_EQ(field_of(outcome), dir.str() + "/media/Show/Season 1/a.mkv");
    EXPECT_EQ(dir.read("library/Show/Season 1/a.mkv"), "A");
    EXPECT_EQ(fs::exists(source), action != RenameAction::Move);
  }
}

TEST(RenameExecutor, FolderCreationFailureAndMissingSourceKeepTheirTexts) {
  TempDir dir;
  const auto source = dir.write("a.mkv", "A").string();
  dir.write("Show", "a file where a folder is wanted");
  EXPECT_EQ(
      field_of(execute_plan_item(source, "Show/x.mkv", RenameAction::Move, ConflictPolicy::Skip)),
      "couldn't create destination folder: File exists (os error 17)");
  EXPECT_EQ(field_of(execute_plan_item(source, "Show/Season/x.mkv", RenameAction::Move,
                                       ConflictPolicy::Skip)),
            "couldn't create destination folder: Not a directory (os error 20)");

  // A missing source surfaces from the operation, after its folders are made.
  const auto missing = (dir.path() / "gone.mkv").string();
  EXPECT_EQ(
      field_of(execute_plan_item(missing, "New/x.mkv", RenameAction::Move, ConflictPolicy::Skip)),
      "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_directory(dir.path() / "New"));
}

TEST(RenameExecutor, MoveToAnotherFileSystemFailsWithoutCopying) {
  struct stat shm, work;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &work) != 0 ||
      shm.st_dev == work.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  TempDir dir;
  std::string other_template = "/dev/shm/reelwright-test-XXXXXX";
  ASSERT_NE(::mkdtemp(other_template.data()), nullptr);
  const fs::path other(other_template);
  fs::create_directory_symlink(other, dir.path() / "elsewhere");
  const auto source = dir.write("a.mkv", "A").string();

  auto moved =
      execute_plan_item(source, "elsewhere/a.mkv", RenameAction::Move, ConflictPolicy::Skip);
  EXPECT_EQ(field_of(moved), "Invalid cross-device link (os error 18)");
  EXPECT_EQ(dir.read("a.mkv"), "A");
  EXPECT_FALSE(fs::exists(other / "a.mkv"));

  // A copy does cross, by plain reads when the kernel refuses a direct copy.
  auto copied =
      execute_plan_item(source, "elsewhere/a.mkv", RenameAction::Copy, ConflictPolicy::Skip);
  EXPECT_EQ(status_of(copied), "renamed");
  EXPECT_EQ(dir.read("elsewhere/a.mkv"), "A");
  fs::remove_all(other);
}

// A dangling link at the target passes the existence test (links followed)
// and is still a name the operation finds taken: the same path a file that
// appears between the test and the operation takes.
TEST(RenameExecutor, TargetTakenAfterTheTestIsNeverReplaced) {
  for (auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
    SCOPED_TRACE(std::string(rename_action_text(action)));
    TempDir dir;
    const auto source = dir.write("a.mkv", "A").string();
    fs::create_symlink("nowhere", dir.path() / "b.mkv");
    fs::create_symlink("nowhere", dir.path() / "b (1).mkv");

    auto skipped = execute_plan_item(source, "b.mkv", action, ConflictPolicy::Skip);
    EXPECT_EQ(status_of(skipped), "skippedConflict");
    EXPECT_EQ(field_of(skipped), (dir.path() / "b.mkv").string());

    auto numbered = execute_plan_item(source, "b.mkv", action, ConflictPolicy::AutoNumber);
    EXPECT_EQ(field_of(numbered), (dir.path() / "b (2).mkv").string());
    EXPECT_EQ(dir.read("b (2).mkv"), "A");
    EXPECT_EQ(fs::read_symlink(dir.path() / "b.mkv"), "nowhere");
    EXPECT_EQ(fs::read_symlink(dir.path() / "b (1).mkv"), "nowhere");
  }
}

TEST(RenameExecutor, OverrideReplacesADanglingLinkByMoveAndCopy) {
  for (auto action : {RenameAction::Move, RenameAction::Copy}) {
    TempDir dir;
    const auto source = dir.write("a.mkv", "A").string();
    fs::create_symlink("nowhere", dir.path() / "b.mkv");
    auto outcome = execute_plan_item(source, "b.mkv", action, ConflictPolicy::Override);
    EXPECT_EQ(status_of(outcome), "renamed");
    EXPECT_FALSE(is_link(dir.path() / "b.mkv"));
    EXPECT_EQ(dir.read("b.mkv"), "A");
  }
}

TEST(RenameExecutor, FailedCopyUnderOverrideKeepsTheFileItWasToReplace) {
  TempDir dir;
  dir.write("src/c.mkv", "old");
  fs::create_directory(dir.path() / "src/dir.mkv");
  auto failed = execute_plan_item((dir.path() / "src/dir.mkv").string(), "c.mkv",
                                  RenameAction::Copy, ConflictPolicy::Override);
  EXPECT_EQ(field_of(failed), "Is a directory (os error 21)");
  EXPECT_EQ(dir.read("src/c.mkv"), "old");
}

// Every entry of a flat folder: a link as "-> its target", a file as its content.
std::map<std::string, std::string> entries_in(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const auto name = entry.path().filename().string();
    found[name] =
        is_link(entry.path()) ? "-> " + fs::read_symlink(entry.path()).string() : dir.read(name);
  }
  return found;
}

// A link is an entry of its own, not the file it points to, and a second
// name (a hard link) of the source is no letter-case change of it: neither
// is the source under another spelling.
TEST(RenameExecutor, LinksAndSecondNamesAreNeverTheSourceItself) {
  using Entries = std::map<std::string, std::string>;
  enum class Setup { SourceLinksToTarget, TargetLinksToSource, HardLink };
  struct Case {
    Setup setup;
    RenameAction action;
    ConflictPolicy policy;
    const char* status;
    const char* error_after_target;  // the text after the quoted target, for "failed"
    Entries after;
  };
  const auto move = RenameAction::Move, link = RenameAction::Symlink;
  const auto skip = ConflictPolicy::Skip, over = ConflictPolicy::Override,
             number = ConflictPolicy::AutoNumber;
  const Entries linked = {{"a.mkv", "-> b.mkv"}, {"b.mkv", "film"}};
  const Entries back_link = {{"a.mkv", "film"}, {"b.mkv", "-> a.mkv"}};
  const Entries two_names = {{"a.mkv", "film"}, {"b.mkv", "film"}};
  const char* const links_to =
      " is the file the source links to; overriding it would lose that file";
  const char* const hard_link =
      " is another name (a hard link) of the same file; nothing was changed";
  const Case cases[] = {
      {Setup::SourceLinksToTarget, move, skip, "skippedConflict", "", linked},
      {Setup::SourceLinksToTarget, move, over, "failed", links_to, linked},
      {Setup::SourceLinksToTarget, link, over, "failed", links_to, linked},
      {Setup::TargetLinksToSource, move, skip, "skippedConflict", "", back_link},
      // Nothing is lost: the link gives way to the file it pointed to.
      {Setup::TargetLinksToSource, move, over, "renamed", "", {{"b.mkv", "film"}}},
      {Setup::HardLink, move, skip, "failed", hard_link, two_names},
      {Setup::HardLink, move, over, "failed", hard_link, two_names},
      {Setup::HardLink, move, number, "failed", hard_link, two_names},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.setup)) + " " +
                 std::string(rename_action_text(c.action)) + " / " +
                 std::string(conflict_policy_text(c.policy)));
    TempDir dir;
    switch (c.setup) {
      case Setup::SourceLinksToTarget:
        dir.write("b.mkv", "film");
        fs::create_symlink("b.mkv", dir.path() / "a.mkv");
        break;
      case Setup::TargetLinksToSource:
        dir.write("a.mkv", "film");
        fs::create_symlink("a.mkv", dir.path() / "b.mkv");
        break;
      case Setup::HardLink:
        dir.write("a.mkv", "film");
        fs::create_hard_link(dir.path() / "a.mkv", dir.path() / "b.mkv");
        break;
    }
    const std::string target = (dir.path() / "b.mkv").string();
    auto outcome = execute_plan_item((dir.path() / "a.mkv").string(), "b.mkv", c.action, c.policy);
    EXPECT_EQ(status_of(outcome), c.status);
    if (std::string(c.status) == "failed") {
      EXPECT_EQ(field_of(outcome), "\"" + target + "\"" + c.error_after_target);
    } else {
      EXPECT_EQ(field_of(outcome), target);
    }
    EXPECT_EQ(entries_in(dir), c.after);
  }
}

// The system would stop reading a path at its NUL and so reach another file.
TEST(RenameExecutor, NulInANameOrSourceFailsBeforeTouchingTheDisk) {
  using namespace std::string_literals;
  TempDir dir;
  const auto source = dir.write("a.mkv", "A").string();
  const std::pair<std::string, std::string> items[] = {
      {source, "Show\0.mkv"s}, {source, "Show\0/x.mkv"s}, {source + "\0.mkv"s, "b.mkv"}};
  for (auto policy : {ConflictPolicy::Skip, ConflictPolicy::AutoNumber, ConflictPolicy::Override}) {
    for (auto action : {RenameAction::Move, RenameAction::Copy, RenameAction::Symlink}) {
      for (const auto& [from, name] : items) {
        auto outcome = execute_plan_item(from, name, action, policy);
        EXPECT_EQ(field_of(outcome), "Invalid argument (os error 22)") << name;
      }
    }
  }
  // Under override a plan of several such names put every file on "Show".
  dir.write("b.mkv", "B");
  auto results =
      execute_rename_plan({{source, "Show\0.mkv"s}, {dir.str() + "/b.mkv", "Show\0.mkv"s}},
                          RenameAction::Move, ConflictPolicy::Override);
  for (const auto& r : results) EXPECT_EQ(status_of(r.outcome), "failed");
  EXPECT_EQ(files_in(dir), (std::map<std::string, std::string>{{"a.mkv", "A"}, {"b.mkv", "B"}}));
}

TEST(RenameExecutor, LinkFromRelativeSourceStoresAnAbsoluteTarget) {
  TempDir dir;
  dir.write("a.mkv", "A");
  const auto previous = fs::current_path();
  fs::current_path(dir.path());
  auto outcome =
      execute_plan_item("a.mkv", "sub/b.mkv", RenameAction::Symlink, ConflictPolicy::Skip);
  fs::current_path(previous);
  EXPECT_EQ(field_of(outcome), "sub/b.mkv");
  EXPECT_TRUE(fs::read_symlink(dir.path() / "sub/b.mkv").is_absolute());
  EXPECT_EQ(dir.read("sub/b.mkv"), "A");
}

// Under override a target holding another file of the same plan (a source
// still in place or an earlier item's new path) is never replaced.
TEST(RenameExecutor, OverrideKeepsEveryFileOfThePlan) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    RenameAction action;
    std::vector<std::pair<std::string, std::string>> plan;  // source name -> new name
    std::vector<std::string> statuses;
    Files after;
  };
  const auto move = RenameAction::Move, copy = RenameAction::Copy, link = RenameAction::Symlink;
  const Files abc = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  const Case cases[] = {
      {"swap", move, {{"a", "b"}, {"b", "a"}}, {"failed", "failed"}, abc},
      {"swap", copy, {{"a", "b"}, {"b", "a"}}, {"failed", "failed"}, abc},
      {"swap", link, {{"a", "b"}, {"b", "a"}}, {"failed", "failed"}, abc},
      {"cycle", move, {{"a", "b"}, {"b", "c"}, {"c", "a"}}, {"failed", "failed", "failed"}, abc},
      {"constant name",
       move,
       {{"a", "x"}, {"b", "x"}, {"c", "x"}},
       {"renamed", "failed", "failed"},
       {{"b", "B"}, {"c", "C"}, {"x", "A"}}},
      {"constant name",
       copy,
       {{"a", "x"}, {"b", "x"}, {"c", "x"}},
       {"renamed", "failed", "failed"},
       {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"x", "A"}}},
      {"constant name",
       link,
       {{"a", "x"}, {"b", "x"}, {"c", "x"}},
       {"renamed", "failed", "failed"},
       {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"x", "A"}}},
      // A copy leaves its source in place, so it stays a file of the plan.
      {"onto a copied source",
       copy,
       {{"a", "x"}, {"c", "a"}},
       {"renamed", "failed"},
       {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"x", "A"}}},
      // A moved source is free: the chain in this order goes through.
      {"chain",
       move,
       {{"b", "x"}, {"a", "b"}},
       {"renamed", "renamed"},
       {{"b", "A"}, {"c", "C"}, {"x", "B"}}},
      // A file that is no part of the plan is still replaced.
      {"outside file", move, {{"a", "c"}}, {"renamed"}, {{"b", "B"}, {"c", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " / " + std::string(rename_action_text(c.action)));
    TempDir dir;
    for (const auto& [name, content] : abc) dir.write(name, content);
    std::vector<RenamePlanItem> plan;
    for (const auto& [source, new_name] : c.plan)
      plan.push_back({(dir.path() / source).string(), new_name});
    auto results = execute_rename_plan(plan, c.action, ConflictPolicy::Override);
    ASSERT_EQ(results.size(), c.statuses.size());
    for (std::size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(status_of(results[i].outcome), c.statuses[i])
          << i << ": " << field_of(results[i].outcome);
    EXPECT_EQ(files_in(dir), c.after);
  }
}

TEST(RenameExecutor, OverrideOfAFileOfThePlanSaysWhy) {
  TempDir dir;
  const auto a = dir.write("a.mkv", "A").string();
  const auto b = dir.write("b.mkv", "B").string();
  // Spelled differently from the source it collides with: compared as paths.
  auto results = execute_rename_plan({{a, "b.mkv"}, {dir.str() + "//./b.mkv", "a.mkv"}},
                                     RenameAction::Move, ConflictPolicy::Override);
  EXPECT_EQ(field_of(results[0].outcome),
            "\"" + b + "\" is another file of this rename; overriding it would lose that file");
  EXPECT_EQ(status_of(results[1].outcome), "failed");
  EXPECT_EQ(dir.read("a.mkv"), "A");
  EXPECT_EQ(dir.read("b.mkv"), "B");
}

// "alias" is a link to "in": one folder, so its files are the plan's files
// whichever spelling an item uses.
TEST(RenameExecutor, OverrideKnowsAFolderByEverySpelling) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> plan;  // source -> new name
    std::vector<std::string> statuses;
    std::map<std::string, std::string> after;  // in "in"
  };
  const Case cases[] = {
      {"a source spelled another way",
       {{"in/A.mkv", "B.mkv"}, {"alias/B.mkv", "C.mkv"}},
       {"failed", "renamed"},
       {{"A.mkv", "A"}, {"C.mkv", "B"}}},
      {"an earlier target spelled another way",
       {{"in/A.mkv", "X.mkv"}, {"alias/B.mkv", "X.mkv"}},
       {"renamed", "failed"},
       {{"B.mkv", "B"}, {"X.mkv", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("in/A.mkv", "A");
    dir.write("in/B.mkv", "B");
    fs::create_directory_symlink("in", dir.path() / "alias");
    std::vector<RenamePlanItem> plan;
    for (const auto& [source, new_name] : c.plan)
      plan.push_back({dir.str() + "/" + source, new_name});
    auto results = execute_rename_plan(plan, RenameAction::Move, ConflictPolicy::Override);
    ASSERT_EQ(results.size(), c.statuses.size());
    for (std::size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(status_of(results[i].outcome), c.statuses[i]) << field_of(results[i].outcome);
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(dir.path() / "in"))
      after[entry.path().filename().string()] = dir.read("in/" + entry.path().filename().string());
    EXPECT_EQ(after, c.after);
  }
}

TEST(RenameExecutor, PlanKeepsOrderAndLaterItemsSeeEarlierOnes) {
  TempDir dir;
  const auto a = dir.write("a.mkv", "A").string();
  const auto c = dir.write("c.mkv", "C").string();
  auto results = execute_rename_plan({{a, "b.mkv"}, {a, "x.mkv"}, {c, "b.mkv"}, {c, ""}},
                                     RenameAction::Move, ConflictPolicy::Skip);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].source, a);
  EXPECT_EQ(status_of(results[0].outcome), "renamed");
  EXPECT_EQ(field_of(results[1].outcome), "No such file or directory (os error 2)");
  EXPECT_EQ(status_of(results[2].outcome), "skippedConflict");
  EXPECT_EQ(status_of(results[3].outcome), "failed");
  EXPECT_EQ(to_json(results[0]).dump(), R"({"source":")" + a +
                                            R"(","outcome":{"status":"renamed","newPath":")" +
                                            (dir.path() / "b.mkv").string() + R"("}})");
}

// What a group reads of its items' files before it acts is what the disk
// holds for each, however the reads are shared out: a long run of items on
// a few threads, a copy's group a group's worth of copies at a time (the
// items after its end read again with the next group).
TEST(RenameExecutor, EachGroupReadsEveryItemsFilesBeforeItActs) {
  for (const auto& [action, files] :
       {std::pair{RenameAction::Move, 4500}, std::pair{RenameAction::Copy, 1500}}) {
    SCOPED_TRACE(std::string(rename_action_text(action)));
    TempDir dir;
    std::vector<RenamePlanItem> plan;
    for (int i = 0; i < files; ++i) {
      const auto source = dir.write(fmt::format("old-{}.mkv", i), "x").string();
      // Some items are never attempted; some targets are taken.
      plan.push_back({source, i % 10 == 3 ? "" : fmt::format("new-{}.mkv", i)});
      if (i % 7 == 5) dir.write(fmt::format("new-{}.mkv", i), "taken");
    }
    std::size_t seen = 0;
    const auto check = [&](std::span<const ResolvedItem> group) {
      for (const auto& item : group) {
        ASSERT_EQ(item.index, seen++);
        if (item.problem) continue;
        struct stat st;
        ASSERT_EQ(::lstat(item.source.c_str(), &st), 0);
        ASSERT_TRUE(item.source_found) << item.source;
        EXPECT_EQ(item.source_id.file, st.st_ino) << item.source;
        EXPECT_EQ(item.source_size, 1u) << item.source;
        EXPECT_EQ(item.source_modified_ns, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec)
            << item.source;
        EXPECT_EQ(item.target_found, action == RenameAction::Copy && fs::exists(item.target))
            << item.target;
      }
    };
    execute_rename_plan(resolve_plan(plan, SourcePaths::Bytes), action, ConflictPolicy::Skip,
                        RenameHooks{[](RenameResult) {}, check});
    EXPECT_EQ(seen, std::size_t(files));
  }
}

// Two processes renaming different files of one folder onto the same names,
// on a volume with neither a no-replace rename nor hard links: under skip each
// name goes to exactly one of them, the file there is the one that process
// reported, and no file is lost or replaced.
TEST(RenameExecutor, TwoProcessesOnAVolumeWithoutNoReplaceNeverReplaceEachOther) {
  constexpr int kNames = 500;
  for (auto action : {RenameAction::Move, RenameAction::Copy}) {
    SCOPED_TRACE(std::string(rename_action_text(action)));
    RefusingVolume volume;
    SKIP_WITHOUT_VOLUME(volume);
    TempDir reports;
    const fs::path dir = volume.path();
    auto name = [](char side, int i) { return fmt::format("{}-{}.mkv", side, i); };
    for (char side : {'a', 'b'})
      for (int i = 0; i < kNames; ++i) std::ofstream(dir / name(side, i)) << side << i;

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (char side : {'a', 'b'})
      children.push_back(testing::start_child([&, side] {
        ::close(start[1]);
        char go;
        (void)!::read(start[0], &go, 1);  // both begin together
        std::vector<RenamePlanItem> plan;
        for (int i = 0; i < kNames; ++i)
          plan.push_back({(dir / name(side, i)).string(), fmt::format("t-{}.mkv", i)});
        const auto results = execute_rename_plan(plan, action, ConflictPolicy::Skip);
        std::ofstream out(reports.path() / std::string(1, side));
        for (int i = 0; i < kNames; ++i) out << status_of(results[i].outcome) << '\n';
        out.close();
        return out ? 0 : 1;
      }));
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) ASSERT_EQ(testing::wait_child(pid), 0);

    std::map<char, std::vector<std::string>> reported;
    for (char side : {'a', 'b'}) {
      std::istringstream lines(reports.read(std::string(1, side)));
      for (std::string line; std::getline(lines, line);) reported[side].push_back(line);
      ASSERT_EQ(reported[side].size(), std::size_t{kNames});
    }
    int lost = 0, misreported = 0;
    for (int i = 0; i < kNames; ++i) {
      const bool a = reported['a'][i] == "renamed", b = reported['b'][i] == "renamed";
      const std::string target = fmt::format("t-{}.mkv", i);
      std::ifstream in(dir / target);
      std::string content((std::istreambuf_iterator<char>(in)), {});
      if (a == b || content != fmt::format("{}{}", a ? 'a' : 'b', i)) ++misreported;
      // The side that was skipped keeps its file; a copy keeps both.
      for (char side : {'a', 'b'}) {
        const bool won = side == 'a' ? a : b;
        if ((!won || action == RenameAction::Copy) && !fs::exists(dir / name(side, i))) ++lost;
      }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(misreported, 0);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files,
              static_cast<std::size_t>(action == RenameAction::Move ? 2 * kNames : 3 * kNames))
        << "a file was lost, or a leftover stayed";
  }
}

// Unfinished copies in `dir`, by name.
std::vector<std::string> unfinished_copies(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".reelwright-unfinished-copy-"))
      found.push_back(e.path().filename().string());
  return found;
}

// A copy group's record holds what each copy will be (its original's size
// and time, as the copy's own open read them), and no copy has a name before
// the record is made: on a volume without unnamed files the hidden stand-in
// waits for it, since it outlives a kill.
TEST(RenameExecutor, CopiesHaveNoNameBeforeTheirGroupIsRecorded) {
  TempDir local;
  RefusingVolume volume;
  for (const bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "volume without unnamed files" : "local disk");
    if (refusing) SKIP_WITHOUT_VOLUME(volume);
    const fs::path dir = refusing ? volume.path() / "copies" : local.path() / "copies";
    fs::create_directory(dir);
    std::ofstream(dir / "a.mkv") << "video a";
    std::ofstream(dir / "b.mkv") << "video bb";
    const auto a = platform::metadata((dir / "a.mkv").string());
    const auto b = platform::metadata((dir / "b.mkv").string());
    ASSERT_TRUE(a && b);

    std::set<std::string> at_record;
    std::vector<ResolvedItem> recorded;
    std::vector<RenameResult> results;
    RenameHooks hooks{[&](RenameResult r) { results.push_back(std::move(r)); },
                      [&](std::span<const ResolvedItem> group) {
                        for (const auto& e : fs::directory_iterator(dir))
                          at_record.insert(e.path().filename().string());
                        for (const auto& item : group) recorded.push_back(item);
                      }};
    execute_rename_plan(
        resolve_plan({{(dir / "a.mkv").string(), "A.mkv"}, {(dir / "b.mkv").string(), "B.mkv"}},
                     SourcePaths::Bytes),
        RenameAction::Copy, ConflictPolicy::Skip, hooks);

    EXPECT_EQ(at_record, (std::set<std::string>{"a.mkv", "b.mkv"}));
    ASSERT_EQ(recorded.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& original = i == 0 ? *a : *b;
      ASSERT_TRUE(recorded[i].source_found) << i;
      EXPECT_EQ(recorded[i].source_id, original.id) << i;
      EXPECT_EQ(recorded[i].source_size, original.size) << i;
      EXPECT_EQ(recorded[i].source_modified_ns, original.modified_ns) << i;
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(status_of(results[0].outcome), "renamed");
    EXPECT_EQ(status_of(results[1].outcome), "renamed");
    std::ifstream copy(dir / "B.mkv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "video bb");
    EXPECT_TRUE(unfinished_copies(dir).empty());
  }
}

// A group's copies wait for one flush of their volume, so a group holds no
// more than 512 MiB of them: counted as each is written (here sparse files
// of 300 MiB, whose holes cost nothing to copy), the third starts a group.
TEST(RenameExecutor, ACopyGroupEndsOnceItsCopiesHoldHalfAGigabyte) {
  TempDir dir;
  std::vector<RenamePlanItem> plan;
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
    std::ofstream(dir.path() / name) << "head";
    fs::resize_file(dir.path() / name, std::uintmax_t{300} << 20);
    plan.push_back({(dir.path() / name).string(), std::string("copy of ") + name});
  }
  std::vector<std::size_t> groups;
  std::vector<RenameResult> results;
  execute_rename_plan(
      resolve_plan(plan, SourcePaths::Bytes), RenameAction::Copy, ConflictPolicy::Skip,
      RenameHooks{[&](RenameResult r) { results.push_back(std::move(r)); },
                  [&](std::span<const ResolvedItem> group) { groups.push_back(group.size()); }});
  EXPECT_EQ(groups, (std::vector<std::size_t>{2, 1}));
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(status_of(r.outcome), "renamed");
  EXPECT_EQ(fs::file_size(dir.path() / "copy of c.mkv"), std::uintmax_t{300} << 20);
}

// A copy killed on a volume without unnamed temporary files leaves its
// unfinished copy behind; the next plan that uses the folder removes it, but
// never one that a running copy is still writing.
TEST(RenameExecutor, CopiesLeftByKilledCopiesGoWhenTheFolderIsNextUsed) {
  RefusingVolume volume;
  SKIP_WITHOUT_VOLUME(volume);
  const fs::path dir = volume.path();
  std::ofstream(dir / "big.mkv").close();
  fs::resize_file(dir / "big.mkv", std::uintmax_t{2} << 30);
  const pid_t copier = testing::start_child_killed_when(
      [&] {
        (void)execute_plan_item((dir / "big.mkv").string(), "copy.mkv", RenameAction::Copy,
                                ConflictPolicy::Skip);
        return 0;
      },
      // Killed at its first step once the unfinished copy has its name.
      [&] { return !unfinished_copies(dir).empty(); });
  ASSERT_EQ(testing::wait_child(copier), 128 + SIGKILL) << "the copy was to be killed half way";
  const auto left = unfinished_copies(dir);
  ASSERT_EQ(left.size(), 1u);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const fs::path live = dir / ".reelwright-unfinished-copy-live01";
  const pid_t writer = testing::start_child([&] {
    auto held = platform::create_held_file(live.string(), platform::HeldAccess::write);
    (void)!::write(ready[1], held ? "y" : "n", 1);
    for (;;) ::pause();
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  std::ofstream(dir / "a.mkv") << "A";
  const auto results = execute_rename_plan({{(dir / "a.mkv").string(), "b.mkv"}},
                                           RenameAction::Move, ConflictPolicy::Skip);
  EXPECT_EQ(status_of(results[0].outcome), "renamed");
  EXPECT_EQ(unfinished_copies(dir), std::vector<std::string>{live.filename().string()});
  ::kill(writer, SIGKILL);
  testing::wait_child(writer);
}

// A claim at the target is another rename's hold on the name while its
// maker lives: no policy replaces it, override included (its file is on the
// way). One whose maker is gone (a kill, a process since ended) is nobody's:
// the rename takes the name, as a re-run of a killed batch must.
TEST(RenameExecutor, AnotherRenamesClaimIsTakenUntilItsMakerIsGone) {
  const pid_t gone = testing::gone_process_id();
  const std::string tag = platform::owner_tag();
  const std::string host = tag.substr(tag.find('@'));
  struct Row {
    std::string maker;
    ConflictPolicy conflict;
    const char* status;
    const char* lands_at;  // where the file is afterwards
  };
  const Row rows[] = {
      {"1" + host, ConflictPolicy::Skip, "skippedConflict", "a.mkv"},
      {"1" + host, ConflictPolicy::Override, "skippedConflict", "a.mkv"},
      {"1" + host, ConflictPolicy::AutoNumber, "renamed", "X (1).mkv"},
      {std::to_string(gone) + host, ConflictPolicy::Skip, "renamed", "X.mkv"},
      {std::to_string(gone) + host, ConflictPolicy::Override, "renamed", "X.mkv"},
  };
  for (auto action : {RenameAction::Move, RenameAction::Copy}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(fmt::format("{}, maker {}, policy {}", rename_action_text(action), row.maker,
                               static_cast<int>(row.conflict)));
      TempDir dir;
      dir.write("a.mkv", "A");
      const std::string claim = ".reelwright-claim-0c1d2e3f." + row.maker;
      fs::create_symlink(claim, dir.path() / "X.mkv");
      const auto outcome =
          execute_plan_item((dir.path() / "a.mkv").string(), "X.mkv", action, row.conflict);
      EXPECT_EQ(status_of(outcome), row.status);
      EXPECT_EQ(dir.read(row.lands_at), "A");
      if (std::string(row.status) != "renamed") {
        EXPECT_EQ(fs::read_symlink(dir.path() / "X.mkv").string(), claim) << "the claim stays";
      }
    }
  }
}

// Where a volume has no links at all, nothing atomic decides whether a name
// is free: a no-replace rename is refused with its reason and leaves
// nothing behind, never an empty placeholder; and so is an override, so a
// batch there never replaces a file while refusing the moves beside it.
TEST(RenameExecutor, AVolumeWithoutLinksRefusesNoReplaceRenamesClearly) {
  RefusingVolume volume(testing::VolumeOffers{testing::VolumeLocks::Kept, false, false});
  SKIP_WITHOUT_VOLUME(volume);
  const fs::path dir = volume.path();
  std::ofstream(dir / "a.mkv") << "A";
  std::ofstream(dir / "X.mkv") << "mine";
  for (const auto& [action, target, conflict] :
       {std::tuple{RenameAction::Move, "B.mkv", ConflictPolicy::Skip},
        std::tuple{RenameAction::Copy, "B.mkv", ConflictPolicy::Skip},
        std::tuple{RenameAction::Move, "X.mkv", ConflictPolicy::Override},
        std::tuple{RenameAction::Copy, "X.mkv", ConflictPolicy::Override}}) {
    SCOPED_TRACE(target);
    const auto outcome = execute_plan_item((dir / "a.mkv").string(), target, action, conflict);
    ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
    EXPECT_EQ(std::get<Failed>(outcome).error,
              "this volume offers no way to move a file without risking replacing another (no "
              "no-replace rename, hard link or symbolic link); nothing was moved");
    volume.wait_for_releases();  // a copy's stand-in is removed while still open
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2u);
    std::ifstream mine(dir / "X.mkv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
  }
}

}  // namespace
}  // namespace reelwright::files
