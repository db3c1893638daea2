// Kill it at every step: for small rename batches and their undo, the child
// program runs the window's commands through the real dispatcher and is
// stopped (SIGKILL) or failed (EIO) at its Nth file-system step, for every N
// up to the last. After each stop fresh processes take the next access and
// then undo everything, and the tree is checked at each point:
// - no original lost, no file of the user's replaced;
// - no placeholder, temporary, unfinished copy or journal left;
// - every file that moved (or copy or link made) listed exactly once;
// - Undo of everything brings every original back with its bytes.
// On the local disk and on every kind of volume the file layer has a branch
// for (RefusingVolume), and with the power cut (LoopVolume); where a step
// judges whether a writer is gone, with the stopped process in another pid
// namespace, under another host name, or judged while still a zombie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/loop_volume.h"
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
  // Originals another process may replace under its own override policy.
  std::set<std::string> may_be_replaced = {};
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

// Who a stopped child is to the processes that come after it: one of the
// same namespaces and host (reaped before they run, as every sweep's child
// is), one in a pid namespace of its own (its ids mean nothing outside it;
// a child there is pid 2, an id the host's kernel thread has), one under
// another host name (the computer renamed while the batch ran), or one
// still a zombie when they run (killed, not yet reaped).
enum class Identity { Same, OtherPidNamespace, OtherHostName, Zombie };

std::string identity_name(Identity who) {
  switch (who) {
    case Identity::Same:
      return "same";
    case Identity::OtherPidNamespace:
      return "in_another_pid_namespace";
    case Identity::OtherHostName:
      return "under_another_host_name";
    case Identity::Zombie:
      return "judged_as_a_zombie";
  }
  return "who";
}

// The command line that runs `args` as `who`: the wrappers keep a shell
// as the namespace's first process, so the child is not its init (which
// ignores its own SIGKILL) and its exit status comes back.
std::vector<std::string> as(Identity who, std::vector<std::string> args) {
  std::vector<std::string> wrapped;
  if (who == Identity::OtherPidNamespace)
    wrapped = {"unshare", "-p", "-f", "--mount-proc", "sh", "-c", "\"$@\"; exit $?", "sh"};
  if (who == Identity::OtherHostName)
    wrapped = {"unshare", "-u", "sh", "-c", "hostname reelwright-elsewhere && \"$@\"; exit $?",
               "sh"};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return wrapped;
}

// Why `who` cannot be had here (no unshare, not root); empty when it can.
std::string identity_unavailable(Identity who) {
  if (who == Identity::Same || who == Identity::Zombie) return {};
  std::vector<std::string> args = as(who, {"true"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return "no unshare on this machine";
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return identity_name(who) + " needs root (unshare refused)";
  return {};
}

// Starts the step child as `who` in a process group of its own (so that a
// wrapped child hears SIGCONT too), its output into `out`.
pid_t spawn_child(const std::vector<std::string>& child_args, Identity who, int out[2]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> args = as(who, child_args);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  return pid;
}

struct Run {
  int status = -1;  // exit code, or 128 + signal
  std::vector<std::string> answers;
  long steps = -1;
  pid_t unreaped = -1;  // a zombie left for the caller to reap
};

int exit_code(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Runs the child and collects what it printed. It is reaped before this
// returns, so that nothing after it sees it running, but as a Zombie, which
// is only waited for (Run::unreaped).
Run run_child(const fs::path& config, const std::string& mode, long at, const std::string& command,
              const std::string& arguments = "{}", Identity who = Identity::Same) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = spawn_child(
      {REELWRIGHT_STEP_CHILD, config.string(), mode, std::to_string(at), command, arguments}, who,
      out);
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
  if (pid < 0) return run;
  if (who == Identity::Zombie) {
    // Ended, and left unreaped: what it made is judged while it is a zombie.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    run.status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    run.unreaped = pid;
  } else {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = exit_code(status);
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("steps "))
      run.steps = std::stol(line.substr(6));
    else
      run.answers.push_back(line);
  }
  return run;
}

void reap(const Run& run) {
  int status = 0;
  if (run.unreaped > 0)
    while (::waitpid(run.unreaped, &status, 0) < 0 && errno == EINTR) {
    }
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
  if (name.starts_with(".reelwright-unfinished-copy-") || name.starts_with(".reelwright-gone-"))
    return true;
  if (entry.link && entry.bytes.starts_with(".reelwright-claim-")) return true;
  if (!entry.link && entry.bytes.empty() && !name.ends_with(".lock")) return true;  // placeholder
  if (name.ends_with(".tmp") || name.ends_with(".journal")) return true;
  return false;
}

struct Sweep {
  const Case& c;
  fs::path work_root;    // holds "work", the user's files
  fs::path config_root;  // holds "config"
  // After the tree is laid out (a power cut must not take it away) and after
  // each stop, before the next access (the volume mounted again): what the
  // volume needs; false when it failed.
  std::function<void()> settle = [] {};
  std::function<bool()> after_stop = [] { return true; };
  // Who the stopped process is to the ones after it.
  Identity stopped_as = Identity::Same;

  fs::path work() const { return work_root / "work"; }
  fs::path config() const { return config_root / "config"; }

  void reset() const {
    std::error_code ec;
    fs::remove_all(work(), ec);
    fs::remove_all(config(), ec);
    fs::create_directories(work());
    fs::create_directories(config());
    write_tree(work(), c.before);
    settle();
  }

  Tree all_made() const {
    Tree all = read_tree(work_root);
    for (auto& [relative, entry] : read_tree(config_root)) all["config:" + relative] = entry;
    return all;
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
    for (const auto& [relative, entry] : all_made())
      EXPECT_FALSE(is_leftover(relative, entry)) << "left behind: " << relative;

    const auto entries = listed(access);
    const bool move = std::string(c.action) == "move";
    const bool link = std::string(c.action) == "symlink";
    // Each original is at its source or, moved, at exactly one listed target.
    for (const auto& [source, original] : c.before) {
      if (c.may_be_replaced.contains(source)) continue;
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
      // Where another process overrode what one put there, both list it.
      if (c.may_be_replaced.empty()) {
        EXPECT_EQ(times, 1u) << relative << " made but listed " << times << " times";
      } else {
        EXPECT_GE(times, 1u) << relative << " made but not listed";
      }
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
    if (c.may_be_replaced.empty()) {
      EXPECT_EQ(read_tree(work()), expected) << "Undo did not bring the tree back";
    }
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

  // Stops the batch at every step, in `mode` ("kill", "fail" or "cut").
  void rename_at_every_step(const std::string& mode) const {
    reset();
    const Run full = run_child(config(), "none", 0, "execute_rename", rename_arguments(c, work()));
    ASSERT_EQ(full.status, 0);
    ASSERT_GT(full.steps, 0);
    for (long n = 1; n <= full.steps; ++n) {
      const std::string where = fmt_where("rename", mode, n);
      reset();
      const Run stopped =
          run_child(config(), mode, n, "execute_rename", rename_arguments(c, work()), stopped_as);
      if (mode != "fail") {
        ASSERT_EQ(stopped.status, 128 + SIGKILL) << where;
      }
      ASSERT_TRUE(after_stop()) << where;
      check_after_access(run_child(config(), "none", 0, "list_rename_history"), where);
      reap(stopped);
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
      settle();
      const Run stopped = run_child(config(), mode, n, "undo_all", "{}", stopped_as);
      if (mode != "fail") {
        ASSERT_EQ(stopped.status, 128 + SIGKILL) << where;
      }
      ASSERT_TRUE(after_stop()) << where;
      // A failed step makes its entry fail; the batch still leaves the
      // history, whatever its entries' outcomes, as Undo is specified.
      check_undone(run_child(config(), "none", 0, "undo_all"), where, failed_undos(stopped));
      reap(stopped);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  std::string fmt_where(const char* what, const std::string& mode, long n) const {
    return std::string(c.name) + ": " + what + " " + mode + " at step " + std::to_string(n) +
           (stopped_as == Identity::Same ? "" : ", " + identity_name(stopped_as));
  }
};

// Where the batch's files and the configuration folder live: every kind of
// volume the file layer has a branch for.
enum class Volume {
  LocalDisk,
  Refusing,              // symbolic links, but no rename flags or hard links
  NoLinks,               // neither symbolic nor hard links
  HardLinks,             // hard links, but no rename flags
  RefusingWithoutLocks,  // flock fails with ENOLCK too
  SharedLocks,           // flock succeeds for everyone
  Remounted,             // mounted again, under another device number, after each stop
};

std::optional<VolumeOffers> offers_of(Volume kind) {
  switch (kind) {
    case Volume::LocalDisk:
      return std::nullopt;
    case Volume::Refusing:
    case Volume::Remounted:
      return VolumeOffers{};
    case Volume::NoLinks:
      return VolumeOffers{VolumeLocks::Kept, false, false};
    case Volume::HardLinks:
      return VolumeOffers{VolumeLocks::Kept, true, true};
    case Volume::RefusingWithoutLocks:
      return VolumeOffers{VolumeLocks::Refused};
    case Volume::SharedLocks:
      return VolumeOffers{VolumeLocks::Shared};
  }
  return std::nullopt;
}

// Where a sweep on `kind` runs: the volume mounted for it, or `local`.
fs::path mount(Volume kind, std::optional<RefusingVolume>& volume, const TempDir& local) {
  const auto offers = offers_of(kind);
  if (!offers) return local.path();
  volume.emplace(*offers);
  return volume->path();
}

class FileSteps : public ::testing::TestWithParam<std::tuple<std::size_t, Volume>> {};

TEST_P(FileSteps, NothingLostNothingLeftAtAnyStep) {
  const auto& [index, kind] = GetParam();
  const Case& c = cases()[index];
  std::optional<RefusingVolume> volume;
  TempDir local;
  const fs::path root = mount(kind, volume, local);
  if (volume) SKIP_WITHOUT_VOLUME(*volume);
  Sweep sweep{c, root, root};
  if (kind == Volume::Remounted) sweep.after_stop = [&] { return volume->remount(); };
  // A remount proves what a kill left; a failed step leaves nothing the
  // volume's number matters for.
  const std::vector<const char*> modes = kind == Volume::Remounted
                                             ? std::vector<const char*>{"kill"}
                                             : std::vector<const char*>{"kill", "fail"};
  for (const char* mode : modes) {
    sweep.rename_at_every_step(mode);
    if (HasFatalFailure()) return;
    sweep.undo_at_every_step(mode);
    if (HasFatalFailure()) return;
  }
}

std::string batch_name(std::size_t index) {
  std::string name = cases()[index].name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

std::string volume_name(Volume kind) {
  switch (kind) {
    case Volume::LocalDisk:
      return "local_disk";
    case Volume::Refusing:
      return "refusing_volume";
    case Volume::NoLinks:
      return "volume_without_links";
    case Volume::HardLinks:
      return "volume_with_hard_links_only";
    case Volume::RefusingWithoutLocks:
      return "volume_without_locks";
    case Volume::SharedLocks:
      return "volume_with_shared_locks";
    case Volume::Remounted:
      return "volume_mounted_again";
  }
  return "volume";
}

std::string case_name(const ::testing::TestParamInfo<FileSteps::ParamType>& info) {
  return batch_name(std::get<0>(info.param)) + "_" + volume_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Batches, FileSteps,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 6),
                                            ::testing::Values(Volume::LocalDisk, Volume::Refusing,
                                                              Volume::HardLinks)),
                         case_name);

// Where a volume takes away one more way of telling files apart, the move,
// copy and auto-number batches there.
INSTANTIATE_TEST_SUITE_P(
    OtherVolumes, FileSteps,
    ::testing::Combine(::testing::Values<std::size_t>(0, 1, 3),
                       ::testing::Values(Volume::NoLinks, Volume::RefusingWithoutLocks,
                                         Volume::SharedLocks, Volume::Remounted)),
    case_name);

// A batch killed at every step and run again at once, with no listing
// between: each move is listed once, by whichever batch made it, though the
// killed batch's records name the very moves the rerun makes.
class KilledAndRunAgain : public ::testing::TestWithParam<std::tuple<std::size_t, Volume>> {};

TEST_P(KilledAndRunAgain, EveryMoveListedOnce) {
  const auto& [index, kind] = GetParam();
  const Case& c = cases()[index];
  std::optional<RefusingVolume> volume;
  TempDir local;
  const fs::path root = mount(kind, volume, local);
  if (volume) SKIP_WITHOUT_VOLUME(*volume);
  Sweep sweep{c, root, root};
  if (kind == Volume::Remounted) sweep.after_stop = [&] { return volume->remount(); };
  sweep.reset();
  const auto arguments = [&] { return rename_arguments(c, sweep.work()); };
  const auto full = run_child(sweep.config(), "none", 0, "execute_rename", arguments());
  ASSERT_EQ(full.status, 0);
  for (long n = 1; n <= full.steps; ++n) {
    const std::string where = sweep.fmt_where("rename run again after", "kill", n);
    sweep.reset();
    ASSERT_EQ(run_child(sweep.config(), "kill", n, "execute_rename", arguments()).status,
              128 + SIGKILL)
        << where;
    ASSERT_TRUE(sweep.after_stop()) << where;
    ASSERT_EQ(run_child(sweep.config(), "none", 0, "execute_rename", arguments()).status, 0)
        << where;
    sweep.check_after_access(run_child(sweep.config(), "none", 0, "list_rename_history"), where);
    if (HasFatalFailure()) return;
    sweep.check_undone(run_child(sweep.config(), "none", 0, "undo_all"), where);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, KilledAndRunAgain,
    ::testing::Combine(::testing::Values<std::size_t>(0, 1),
                       ::testing::Values(Volume::LocalDisk, Volume::Refusing, Volume::NoLinks,
                                         Volume::HardLinks, Volume::RefusingWithoutLocks,
                                         Volume::SharedLocks, Volume::Remounted)),
    [](const ::testing::TestParamInfo<KilledAndRunAgain::ParamType>& info) {
      return batch_name(std::get<0>(info.param)) + "_" + volume_name(std::get<1>(info.param));
    });

// Where a step judges whether a writer is gone (a claim at a target, a
// journal or a lock entry where locks exclude nobody, a take-away's hidden
// name), the killed one is in another pid namespace, under another host name,
// or still a zombie when the next access runs: each must be found gone.
// Killed only: a failed step leaves its process alive to finish.
class KilledElsewhere : public ::testing::TestWithParam<std::tuple<std::size_t, Volume, Identity>> {
};

TEST_P(KilledElsewhere, NothingLostNothingLeftAtAnyStep) {
  const auto& [index, kind, who] = GetParam();
  if (const auto why = identity_unavailable(who); !why.empty()) GTEST_SKIP() << why;
  std::optional<RefusingVolume> volume;
  TempDir local;
  const fs::path root = mount(kind, volume, local);
  if (volume) SKIP_WITHOUT_VOLUME(*volume);
  Sweep sweep{cases()[index], root, root};
  sweep.stopped_as = who;
  sweep.rename_at_every_step("kill");
  if (HasFatalFailure()) return;
  sweep.undo_at_every_step("kill");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, KilledElsewhere,
    ::testing::Combine(::testing::Values<std::size_t>(0),
                       ::testing::Values(Volume::Refusing, Volume::RefusingWithoutLocks),
                       ::testing::Values(Identity::OtherPidNamespace, Identity::OtherHostName,
                                         Identity::Zombie)),
    [](const ::testing::TestParamInfo<KilledElsewhere::ParamType>& info) {
      return batch_name(std::get<0>(info.param)) + "_" + volume_name(std::get<1>(info.param)) +
             "_" + identity_name(std::get<2>(info.param));
    });

// Two processes of the program (two windows, or a window and the command
// line) running batches onto the same names: at every step N of the first,
// it stops while the second runs to its end, and, separately, while the
// second runs to its own step N and the first then finishes first. A fresh
// process then checks the tree as after a stop.
struct TwoBatches {
  const char* name;
  const char* action;
  Tree before;
  std::vector<Item> first;
  const char* first_conflict;
  std::vector<Item> second;
  const char* second_conflict;
  std::set<std::string> may_be_replaced = {};  // by the second's override
};

const std::vector<TwoBatches>& two_batches() {
  static const std::vector<TwoBatches> all = {
      {"same moves",
       "move",
       {{"a.mkv", {false, "video a"}},
        {"b.mkv", {false, "video b"}},
        {"c.mkv", {false, "video c"}}},
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}, {"c.mkv", "Gamma.mkv"}},
       "skip",
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}, {"c.mkv", "Gamma.mkv"}},
       "skip"},
      {"moves onto one name",
       "move",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}},
       {{"a.mkv", "X.mkv"}},
       "autoNumber",
       {{"b.mkv", "X.mkv"}},
       "autoNumber"},
      // The second may replace what the first put there, but the first,
      // skipping, never replaces what the second put there.
      {"override against skip",
       "move",
       {{"a.mkv", {false, "video a"}}, {"c.mkv", {false, "video c"}}},
       {{"a.mkv", "X.mkv"}},
       "skip",
       {{"c.mkv", "X.mkv"}},
       "override",
       {"a.mkv"}},
      {"same copies",
       "copy",
       {{"a.mkv", {false, "video a"}}, {"b.mkv", {false, "video b"}}},
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}},
       "skip",
       {{"a.mkv", "Alpha.mkv"}, {"b.mkv", "Beta.mkv"}},
       "skip"},
  };
  return all;
}

std::string rename_arguments(const char* action, const char* conflict,
                             const std::vector<Item>& items, const fs::path& work) {
  return rename_arguments(Case{"", action, conflict, {}, items}, work);
}

// Starts the child in the background as `who`, stopping itself at step `at`.
struct Background {
  pid_t pid = -1;
  int out = -1;
};

Background start_paused(const fs::path& config, long at, const std::string& arguments,
                        Identity who = Identity::Same) {
  int out[2];
  if (::pipe(out) != 0) return {};
  Background child;
  child.pid = spawn_child({REELWRIGHT_STEP_CHILD, config.string(), "pause", std::to_string(at),
                           "execute_rename", arguments},
                          who, out);
  child.out = out[0];
  return child;
}

// Waits until the step child in process group `group` (the child itself,
// or its wrapper's child) is stopped, as it is just after saying so: a
// SIGCONT sent before the stop would be lost. False when it has ended.
bool stopped_in_group(pid_t group) {
  for (;;) {
    bool found = false;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      // Read by hand: a process that ends meanwhile makes a stream throw.
      std::string stat;
      if (const int fd = ::open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) stat.assign(buffer, static_cast<std::size_t>(n));
        ::close(fd);
      }
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(reelwright_step") == std::string::npos)
        continue;
      char state = 0;
      long parent = 0, pgrp = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3 ||
          pgrp != group)
        continue;
      if (state == 'T') return true;
      found = found || state != 'Z';
    }
    if (!found) return false;
    std::this_thread::yield();
  }
}

// Waits until the child has said it stops at its step (true), or has ended
// (false: then it is reaped, and finish has nothing left to do): a wrapped
// child's stop cannot be waited for.
bool stopped_at_step(Background& child) {
  std::string said;
  char c;
  for (ssize_t n; (n = ::read(child.out, &c, 1)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    said.push_back(c);
    if (said.ends_with("paused\n")) return stopped_in_group(child.pid);
  }
  ::close(child.out);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child = Background{};
  return false;
}

// Lets a stopped child go on and waits for its end (a wrapped one reaped by
// its wrapper first); its output is read as it goes, so a full pipe never
// holds it up. What it printed after it stopped.
std::string finish(Background& child) {
  if (child.pid < 0) return {};
  ::kill(-child.pid, SIGCONT);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(child.out);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child = Background{};
  return text;
}

// Another account watching a shared media folder swaps the folder a rename
// has just made (stopped at each step in turn, so at the very moment it
// appears) for a link to a private folder of the user's, or for a folder of
// its own: the file never lands in either, and the answer names where it is.
TEST(SwappedFolder, ARenameNeverFollowsTheFolderItMadeWhenItIsSwapped) {
  struct Swap {
    const char* what;
    bool foreign_folder;  // else a link to the private folder
  };
  const Swap swaps[] = {{"a link to a private folder", false}, {"another account's folder", true}};
  for (const char* action : {"move", "copy", "symlink"}) {
    for (const Swap& swap : swaps) {
      if (swap.foreign_folder && ::geteuid() != 0) continue;  // only root can give a folder away
      const Case c{
          "swapped", action, "skip", {{"a.mkv", {false, "video a"}}}, {{"a.mkv", "Show/a.mkv"}}};
      TempDir root;
      const Sweep sweep{c, root.path(), root.path()};
      const fs::path private_folder = root.path() / "private";
      const fs::path show = sweep.work() / "Show";
      const auto arguments = [&] { return rename_arguments(c, sweep.work()); };
      sweep.reset();
      const auto full = run_child(sweep.config(), "none", 0, "execute_rename", arguments());
      ASSERT_EQ(full.status, 0);
      int swapped = 0;
      for (long n = 1; n <= full.steps; ++n) {
        const std::string where =
            std::string(action) + ", " + swap.what + ", stopped at step " + std::to_string(n);
        SCOPED_TRACE(where);
        sweep.reset();
        fs::remove_all(private_folder);
        fs::create_directory(private_folder);
        Background child = start_paused(sweep.config(), n, arguments());
        ASSERT_GT(child.pid, 0);
        const bool stopped = stopped_at_step(child);
        // Made and still empty: the moment between the folder and the file.
        const bool swap_now =
            stopped && fs::is_directory(fs::symlink_status(show)) && fs::is_empty(show);
        if (swap_now) {
          ++swapped;
          fs::rename(show, sweep.work() / "Show.moved");
          if (swap.foreign_folder) {
            fs::create_directory(show);
            ASSERT_EQ(::chown(show.c_str(), 65534, 65534), 0);
          } else {
            fs::create_directory_symlink(private_folder, show);
          }
        }
        // Once the file is in the folder, every later step is past the moment.
        const bool past = stopped && !swap_now && fs::is_directory(fs::symlink_status(show));
        const std::string text = stopped ? finish(child) : std::string();
        if (past) break;
        if (!swap_now) continue;
        EXPECT_TRUE(fs::is_empty(private_folder)) << "a file landed in the private folder";
        const auto line = text.substr(0, text.find('\n'));
        ASSERT_TRUE(line.starts_with("ok ")) << line;
        const auto outcome = json::parse(line.substr(3))[0]["outcome"];
        if (outcome["status"] == "renamed") {
          const fs::path at = outcome["newPath"].get<std::string>();
          EXPECT_EQ(at, sweep.work() / "Show.moved/a.mkv");
          const Entry made = read_tree(sweep.work())["Show.moved/a.mkv"];
          const bool link = std::string(action) == "symlink";
          EXPECT_EQ(made.link, link);
          EXPECT_EQ(made.bytes, link ? (sweep.work() / "a.mkv").string() : "video a");
        } else {
          EXPECT_EQ(outcome["status"], "failed") << outcome.dump();
          EXPECT_TRUE(fs::exists(sweep.work() / "a.mkv"));
        }
        if (swap.foreign_folder) {
          EXPECT_TRUE(fs::is_empty(show));
        }
      }
      EXPECT_GT(swapped, 0) << action << ", " << swap.what << ": the folder never appeared";
    }
  }
}

// The sweep of two processes, the first run as `first_as`, the second as
// `second_as`.
void sweep_two_processes(const TwoBatches& two, Volume kind, Identity first_as,
                         Identity second_as) {
  std::optional<RefusingVolume> volume;
  TempDir local;
  const fs::path root = mount(kind, volume, local);
  if (volume) SKIP_WITHOUT_VOLUME(*volume);
  for (const Identity who : {first_as, second_as})
    if (const auto why = identity_unavailable(who); !why.empty()) GTEST_SKIP() << why;
  // The checks see both batches as one plan of both processes' items.
  Case both{two.name, two.action, "skip", two.before, two.first, two.may_be_replaced};
  both.items.insert(both.items.end(), two.second.begin(), two.second.end());
  const Sweep sweep{both, root, root};
  const auto first = [&] {
    return rename_arguments(two.action, two.first_conflict, two.first, sweep.work());
  };
  const auto second = [&] {
    return rename_arguments(two.action, two.second_conflict, two.second, sweep.work());
  };
  sweep.reset();
  const auto full = run_child(sweep.config(), "none", 0, "execute_rename", first());
  ASSERT_EQ(full.status, 0);
  for (long n = 1; n <= full.steps; ++n) {
    for (const bool second_stops_too : {false, true}) {
      const std::string where = std::string(two.name) + ": first stopped at step " +
                                std::to_string(n) +
                                (second_stops_too ? ", second at its own step too" : "");
      sweep.reset();
      Background a = start_paused(sweep.config(), n, first(), first_as);
      ASSERT_GT(a.pid, 0);
      ASSERT_TRUE(stopped_at_step(a)) << where;
      if (!second_stops_too) {
        ASSERT_EQ(
            run_child(sweep.config(), "none", 0, "execute_rename", second(), second_as).status, 0)
            << where;
        finish(a);
      } else {
        Background b = start_paused(sweep.config(), n, second(), second_as);
        ASSERT_GT(b.pid, 0);
        // Stopped at its step, or ended before it: let go and reaped alike.
        (void)stopped_at_step(b);
        finish(a);
        finish(b);
      }
      sweep.check_after_access(run_child(sweep.config(), "none", 0, "list_rename_history"), where);
      if (::testing::Test::HasFatalFailure()) return;
      for (const auto& [source, original] : two.before) {
        if (two.may_be_replaced.contains(source)) continue;
        bool kept = false;
        for (const auto& [relative, entry] : read_tree(sweep.work())) kept |= entry == original;
        EXPECT_TRUE(kept) << where << ": the content of " << source << " is gone";
      }
      sweep.check_undone(run_child(sweep.config(), "none", 0, "undo_all"), where);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

class TwoProcesses : public ::testing::TestWithParam<std::tuple<std::size_t, Volume>> {};

TEST_P(TwoProcesses, NothingLostAtAnyStepOfEither) {
  const auto& [index, kind] = GetParam();
  sweep_two_processes(two_batches()[index], kind, Identity::Same, Identity::Same);
}

INSTANTIATE_TEST_SUITE_P(Batches, TwoProcesses,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 4),
                                            ::testing::Values(Volume::LocalDisk, Volume::Refusing,
                                                              Volume::HardLinks,
                                                              Volume::SharedLocks)),
                         [](const ::testing::TestParamInfo<TwoProcesses::ParamType>& info) {
                           std::string name = two_batches()[std::get<0>(info.param)].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + "_" + volume_name(std::get<1>(info.param));
                         });

// The same pairs where each judges the other's writer: the second in a pid
// namespace of its own, or both in sandboxes of their own (whose programs
// have the same id, 2), on the volume whose claims are links and on the one
// whose store locks are lock entries.
struct Pair {
  Identity first;
  Identity second;
};

std::string pair_name(const Pair& pair) {
  if (pair.first == pair.second) return "both_" + identity_name(pair.first);
  return "second_" + identity_name(pair.second);
}

class TwoProcessesElsewhere
    : public ::testing::TestWithParam<std::tuple<std::size_t, Volume, Pair>> {};

TEST_P(TwoProcessesElsewhere, NothingLostAtAnyStepOfEither) {
  const auto& [index, kind, pair] = GetParam();
  sweep_two_processes(two_batches()[index], kind, pair.first, pair.second);
}

// A host name matters only to the judgement of a writer that is gone
// (KilledElsewhere); two live ones are told apart by their namespaces.
const auto kPairs =
    ::testing::Values(Pair{Identity::Same, Identity::OtherPidNamespace},
                      Pair{Identity::OtherPidNamespace, Identity::OtherPidNamespace});

std::string elsewhere_name(const ::testing::TestParamInfo<TwoProcessesElsewhere::ParamType>& info) {
  std::string name = two_batches()[std::get<0>(info.param)].name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name + "_" + volume_name(std::get<1>(info.param)) + "_" +
         pair_name(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Writers, TwoProcessesElsewhere,
                         ::testing::Combine(::testing::Values<std::size_t>(1, 2),
                                            ::testing::Values(Volume::Refusing), kPairs),
                         elsewhere_name);
INSTANTIATE_TEST_SUITE_P(Stores, TwoProcessesElsewhere,
                         ::testing::Combine(::testing::Values<std::size_t>(0),
                                            ::testing::Values(Volume::RefusingWithoutLocks),
                                            kPairs),
                         elsewhere_name);

// Cut the power at every step: the file systems of the batch's files and of
// the configuration folder shut down without flushing their logs, then
// mounted again, on ext4 images; the configuration folder on the same one,
// and on a second one as a media drive keeps it.
class PowerCuts : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(PowerCuts, NothingLostAtAnyStep) {
  const auto& [index, second_disk] = GetParam();
  LoopVolume media;
  if (!media.unavailable().empty()) GTEST_SKIP() << media.unavailable();
  std::optional<LoopVolume> config_disk;
  if (second_disk) {
    config_disk.emplace();
    if (!config_disk->unavailable().empty()) GTEST_SKIP() << config_disk->unavailable();
  }
  const fs::path config_root = second_disk ? config_disk->path() : media.path();
  std::string mounts = media.path().string();
  if (second_disk) mounts += ":" + config_disk->path().string();
  ::setenv("REELWRIGHT_CUT_MOUNTS", mounts.c_str(), 1);
  Sweep sweep{cases()[index], media.path(), config_root};
  sweep.settle = [&] {
    EXPECT_TRUE(media.sync()) << "the laid-out files were not flushed";
    if (config_disk) {
      EXPECT_TRUE(config_disk->sync()) << "the configuration was not flushed";
    }
  };
  sweep.after_stop = [&] { return media.remount() && (!config_disk || config_disk->remount()); };
  sweep.rename_at_every_step("cut");
  if (HasFatalFailure()) return;
  sweep.undo_at_every_step("cut");
}

INSTANTIATE_TEST_SUITE_P(Batches, PowerCuts,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 6), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<PowerCuts::ParamType>& info) {
                           return batch_name(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_config_on_another_disk"
                                                           : "_config_on_the_same_disk");
                         });

}  // namespace
}  // namespace reelwright::testing
