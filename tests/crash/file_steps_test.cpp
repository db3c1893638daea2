// Kill it at every step: for small rename batches and their undo, the child
// program runs the window's commands through the real dispatcher and is
// stopped (SIGKILL) or failed (EIO) at its Nth file-system step, for every N
// up to the last. After each stop fresh processes take the next access and
// then undo everything, and the tree is checked at each point:
// - no original lost, no file of the user's replaced;
// - no placeholder, temporary, unfinished copy or journal left;
// - every file that moved (or copy or link made) listed exactly once;
// - Undo of everything brings every original back with its bytes.
// On the local disk and on a volume that refuses no-replace renames and
// hard links (RefusingVolume), for some batches also file locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/refusing_volume.h"
#include "tests/host/temp_dir.h"

extern char** environ;

namespace reelwright::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One entry of the tree as a user sees it: a file's bytes, or a link's text.
struct Entry {
  bool link = false;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;  // relative path -> entry

struct Item {
  std::string source;  // relative to the work folder
  std::string new_name;
};

struct Case {
  const char* name;
  const char* action;
  const char* conflict;
  Tree before;  // the work folder before the batch
  std::vector<Item> items;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"move",
       "move",
       "skip",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}, {"a.srt", {false, "subs"}}},
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}, {"a.srt", "Alpha.srt"}}},
      {"copy",
       "copy",
       "skip",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}},
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}}},
      {"symlink",
       "symlink",
       "skip",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}},
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}}},
      // Two files onto a name a file of the user's already has.
      {"auto-number",
       "move",
       "autoNumber",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}, {"X.mkv", {false, "mine"}}},
       {{"a.mkv", "X.mkv"}, {"b.mkv", "X.mkv"}}},
      {"auto-number copy",
       "copy",
       "autoNumber",
       {{"a.mkv", {false, "video a"}}, {"X.mkv", {false, "mine"}}},
       {{"a.mkv", "X.mkv"}}},
      {"subfolders",
       "move",
       "skip",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}},
       {{"a.mkv", "Show/Season 1/a.mkv"}, {"b.mkv", "Show/Season 2/b.mkv"}}},
  };
  return all;
}

Tree read_tree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    const std::string relative = it->path().lexically_relative(root).string();
    if (fs::is_symlink(status)) {
      tree[relative] = Entry{true, fs::read_symlink(it->path(), ec).string()};
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      tree[relative] = Entry{false, bytes.str()};
    }
  }
  return tree;
}

void write_tree(const fs::path& root, const Tree& tree) {
  for (const auto& [relative, entry] : tree) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << entry.bytes;
  }
}

struct Run {
  int status = -1;  // exit code, or 128 + signal
  std::vector<std::string> answers;
  long steps = -1;
};

// Runs the child and collects what it printed.
Run run_child(const fs::path& config, const std::string& mode, long at, const std::string& command,
              const std::string& arguments = "{}") {
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {REELWRIGHT_STEP_CHILD, config.string(), mode,
                                   std::to_string(at),    command,         arguments};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, REELWRIGHT_STEP_CHILD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Run run;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("steps "))
      run.steps = std::stol(line.substr(6));
    else
      run.answers.push_back(line);
  }
  return run;
}

std::string rename_arguments(const Case& c, const fs::path& work) {
  json items = json::array();
  for (const auto& item : c.items)
    items.push_back({{"source", (work / item.source).string()}, {"newName", item.new_name}});
  return json{{"items", items}, {"action", c.action}, {"conflict", c.conflict}}.dump();
}

// What the program may leave in a folder and nothing else: names of its
// own making that must be gone once the next access has run.
bool is_leftover(const std::string& relative, const Entry& entry) {
  const std::string name = fs::path(relative).filename().string();
  if (name.starts_with(".reelwright-unfinished-copy-")) return true;
  if (entry.link && entry.bytes.starts_with(".reelwright-claim-")) return true;
  if (!entry.link && entry.bytes.empty() && !name.ends_with(".lock")) return true;  // placeholder
  if (name.ends_with(".tmp") || name.ends_with(".journal")) return true;
  return false;
}

struct Sweep {
  const Case& c;
  fs::path root;  // holds "work" (the user's files) and "config"
  fs::path work() const { return root / "work"; }
  fs::path config() const { return root / "config"; }

  void reset() const {
    std::error_code ec;
    fs::remove_all(work(), ec);
    fs::remove_all(config(), ec);
    fs::create_directories(work());
    fs::create_directories(config());
    write_tree(work(), c.before);
  }

  // The batches the history lists, as (source, new path) pairs relative to
  // the work folder.
  std::multiset<std::pair<std::string, std::string>> listed(const Run& run) const {
    std::multiset<std::pair<std::string, std::string>> entries;
    if (run.answers.empty() || !run.answers[0].starts_with("ok ")) return entries;
    const auto batches = json::parse(run.answers[0].substr(3), nullptr, false);
    for (const auto& batch : batches)
      for (const auto& entry : batch["entries"])
        entries.insert(
            {fs::path(entry["source"].get<std::string>()).lexically_relative(work()).string(),
             fs::path(entry["newPath"].get<std::string>()).lexically_relative(work()).string()});
    return entries;
  }

  // The checks after a stop and the next access. `where` names the stop.
  void check_after_access(const Run& access, const std::string& where) const {
    SCOPED_TRACE(where);
    ASSERT_EQ(access.status, 0) << "the next access did not finish";
    const Tree now = read_tree(work());
    for (const auto& [relative, entry] : read_tree(root))
      EXPECT_FALSE(is_leftover(relative, entry)) << "left behind: " << relative;

    const auto entries = listed(access);
    const bool move = std::string(c.action) == "move";
    const bool link = std::string(c.action) == "symlink";
    // Each original is at its source or, moved, at exactly one listed target.
    for (const auto& [source, original] : c.before) {
      const bool planned = std::any_of(c.items.begin(), c.items.end(),
                                       [&](const Item& i) { return i.source == source; });
      if (!planned || !move) {
        const auto at = now.find(source);
        ASSERT_TRUE(at != now.end() && at->second == original) << source << " lost or replaced";
        continue;
      }
      const bool in_place = now.contains(source) && now.at(source) == original;
      std::vector<std::string> targets;
      for (const auto& [from, to] : entries)
        if (from == source) targets.push_back(to);
      if (in_place) {
        EXPECT_TRUE(targets.empty()) << source << " listed though it did not move";
        continue;
      }
      ASSERT_EQ(targets.size(), 1u) << source << " moved but listed " << targets.size() << " times";
      const auto at = now.find(targets[0]);
      ASSERT_TRUE(at != now.end() && at->second == original)
          << source << " lost: not at " << targets[0];
    }
    // Every entry the batch made (a moved file, a copy, a link) is listed
    // once, and nothing else is new.
    for (const auto& [relative, entry] : now) {
      if (c.before.contains(relative)) continue;
      std::size_t times = 0;
      for (const auto& [from, to] : entries) times += to == relative;
      EXPECT_EQ(times, 1u) << relative << " made but listed " << times << " times";
      if (link) {
        EXPECT_TRUE(entry.link) << relative;
      }
    }
  }

  // After Undo of everything: the tree as it was, but for the entries an
  // earlier, failed Undo reported failed (`failed`, relative new paths with
  // their sources), which stay where the batch put them, unharmed, as the
  // user was told.
  void check_undone(const Run& undo, const std::string& where,
                    const std::map<std::string, std::string>& failed = {}) const {
    SCOPED_TRACE(where);
    ASSERT_EQ(undo.status, 0) << "Undo did not finish";
    ASSERT_GE(undo.answers.size(), 2u);
    for (std::size_t i = 1; i + 1 < undo.answers.size(); ++i)
      EXPECT_TRUE(undo.answers[i].starts_with("ok ")) << undo.answers[i];
    EXPECT_EQ(undo.answers.back(), "ok []") << "history not empty after Undo";
    Tree expected = c.before;
    for (const auto& [new_path, source] : failed) {
      if (std::string(c.action) == "move") {
        expected[new_path] = expected[source];
        expected.erase(source);
      } else {
        expected[new_path] = std::string(c.action) == "copy"
                                 ? expected[source]
                                 : Entry{true, (work() / source).string()};
      }
    }
    EXPECT_EQ(read_tree(work()), expected) << "Undo did not bring the tree back";
    for (const auto& [relative, entry] : read_tree(config()))
      EXPECT_FALSE(is_leftover(relative, entry)) << "left behind: " << relative;
  }

  // The entries an undo run answered failed: relative new path -> source.
  std::map<std::string, std::string> failed_undos(const Run& run) const {
    std::map<std::string, std::string> failed;
    std::map<std::string, std::string> source_of;
    for (const auto& [source, new_path] : listed(run)) source_of[new_path] = source;
    for (std::size_t i = 1; i < run.answers.size(); ++i) {
      if (!run.answers[i].starts_with("ok [{\"source\"")) continue;  // an undo's results
      for (const auto& result : json::parse(run.answers[i].substr(3), nullptr, false)) {
        if (result["outcome"]["status"] != "failed") continue;
        const std::string at =
            fs::path(result["source"].get<std::string>()).lexically_relative(work()).string();
        failed[at] = source_of[at];
      }
    }
    return failed;
  }

  // Stops the batch at every step, in `mode` ("kill" or "fail").
  void rename_at_every_step(const std::string& mode) const {
    reset();
    const Run full = run_child(config(), "none", 0, "execute_rename", rename_arguments(c, work()));
    ASSERT_EQ(full.status, 0);
    ASSERT_GT(full.steps, 0);
    for (long n = 1; n <= full.steps; ++n) {
      const std::string where = fmt_where("rename", mode, n);
      reset();
      const Run stopped =
          run_child(config(), mode, n, "execute_rename", rename_arguments(c, work()));
      if (mode == "kill") {
        ASSERT_EQ(stopped.status, 128 + SIGKILL) << where;
      }
      check_after_access(run_child(config(), "none", 0, "list_rename_history"), where);
      if (::testing::Test::HasFatalFailure()) return;
      check_undone(run_child(config(), "none", 0, "undo_all"), where);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // Renames in full, then stops Undo at every step; the next Undo finishes.
  void undo_at_every_step(const std::string& mode) const {
    reset();
    ASSERT_EQ(run_child(config(), "none", 0, "execute_rename", rename_arguments(c, work())).status,
              0);
    const Run full = run_child(config(), "none", 0, "undo_all");
    ASSERT_EQ(full.status, 0);
    for (long n = 1; n <= full.steps; ++n) {
      const std::string where = fmt_where("undo", mode, n);
      reset();
      ASSERT_EQ(
          run_child(config(), "none", 0, "execute_rename", rename_arguments(c, work())).status, 0);
      const Run stopped = run_child(config(), mode, n, "undo_all");
      if (mode == "kill") {
        ASSERT_EQ(stopped.status, 128 + SIGKILL) << where;
      }
      // A failed step makes its entry fail; the batch still leaves the
      // history, whatever its entries' outcomes, as Undo is specified.
      check_undone(run_child(config(), "none", 0, "undo_all"), where, failed_undos(stopped));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  std::string fmt_where(const char* what, const std::string& mode, long n) const {
    return std::string(c.name) + ": " + what + " " + mode + " at step " + std::to_string(n);
  }
};

// Where the batch's files and the configuration folder live.
enum class Volume { LocalDisk, Refusing, RefusingWithoutLocks };

class FileSteps : public ::testing::TestWithParam<std::tuple<std::size_t, Volume>> {};

TEST_P(FileSteps, NothingLostNothingLeftAtAnyStep) {
  const auto& [index, kind] = GetParam();
  const Case& c = cases()[index];
  std::optional<RefusingVolume> volume;
  TempDir local;
  fs::path root = local.path();
  if (kind != Volume::LocalDisk) {
    volume.emplace(kind == Volume::Refusing ? VolumeLocks::Kept : VolumeLocks::Refused);
    SKIP_WITHOUT_VOLUME(*volume);
    root = volume->path();
  }
  const Sweep sweep{c, root};
  for (const char* mode : {"kill", "fail"}) {
    sweep.rename_at_every_step(mode);
    if (HasFatalFailure()) return;
    sweep.undo_at_every_step(mode);
    if (HasFatalFailure()) return;
  }
}

std::string case_name(const ::testing::TestParamInfo<FileSteps::ParamType>& info) {
  std::string name = cases()[std::get<0>(info.param)].name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  switch (std::get<1>(info.param)) {
    case Volume::LocalDisk:
      return name + "_local_disk";
    case Volume::Refusing:
      return name + "_refusing_volume";
    case Volume::RefusingWithoutLocks:
      return name + "_volume_without_locks";
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Batches, FileSteps,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 6),
                                            ::testing::Values(Volume::LocalDisk, Volume::Refusing)),
                         case_name);

// Where flock fails too, what the program writes is told apart by the host
// and process its name or lock entry carries: the move, copy and
// auto-number batches there.
INSTANTIATE_TEST_SUITE_P(WithoutLocks, FileSteps,
                         ::testing::Combine(::testing::Values<std::size_t>(0, 1, 3),
                                            ::testing::Values(Volume::RefusingWithoutLocks)),
                         case_name);

}  // namespace
}  // namespace reelwright::testing
