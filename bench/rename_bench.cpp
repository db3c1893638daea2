// The rename executor in-process against perl in-process, the same renames
// of 10,000 files in one folder of an identical tree, best of several rounds:
//   ours: rename_and_record with a ready plan, the road the window's rename
//         takes (skip policy: each file moved without replacing, its
//         journal written ahead in groups, the batch recorded in
//         history.json, the volume flushed first);
//   perl: a loop over the same ready (old, new) pairs doing what perl
//         rename does per file without -f (`-e $new` check, then rename),
//         timed inside perl around the loop alone (Time::HiRes), so
//         neither side pays for process start, listing or sorting.
// Undo: ours undo_rename_batch (reads the history, moves every file back,
// rewrites the history) against the same perl loop over the reversed pairs.
// Whole-process comparisons of the command line are in cli_compare.sh.
//
//   rename_bench [files] [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "application/history/history.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace reelwright;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path fresh_folder(const fs::path& root, const std::string& name, int files) {
  const fs::path folder = root / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i)
    std::ofstream(folder / ("file-" + std::to_string(i) + ".mkv")) << "x";
  return folder;
}

// The loop perl rename runs per file, over ready pairs read from a file of
// "old<TAB>new" lines; prints the loop's own seconds.
constexpr const char* kPerlLoop = R"(
use Time::HiRes qw(time);
open(my $in, '<', $ARGV[0]) or die;
my @pairs = map { chomp; [split /\t/] } <$in>;
my $start = time;
for (@pairs) {
  my ($old, $new) = @$_;
  if (-e $new) { warn "$old not renamed: $new already exists\n"; next; }
  rename($old, $new) or warn "Can't rename $old $new: $!\n";
}
printf "%.6f\n", time - $start;
)";

// Runs the perl loop in `folder` over `pairs`; its seconds, or a negative
// number when it failed.
double perl_loop(const fs::path& folder,
                 const std::vector<std::pair<std::string, std::string>>& pairs) {
  const fs::path list = folder.parent_path() / "pairs.txt";
  {
    std::ofstream out(list);
    for (const auto& [from, to] : pairs) out << from << '\t' << to << '\n';
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  std::vector<std::string> args = {"perl", "-e", kPerlLoop, list.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid;
  const int rc = posix_spawnp(&pid, "perl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(pipe_fds[0]);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atof(out.c_str());
}

bool all_renamed(const fs::path& folder, int files, const char* prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    n += e.path().filename().string().starts_with(prefix);
  return n == files;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path root =
      fs::temp_directory_path() / ("reelwright-rename-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  AppHandle app{.config_dir = (root / "config").string()};

  double ours = 1e9, ours_undo = 1e9, perl = 1e9, perl_undo = 1e9;
  bool perl_ok = true;
  std::vector<std::pair<std::string, std::string>> forward, back;
  for (int i = 0; i < files; ++i) {
    const std::string from = "file-" + std::to_string(i) + ".mkv";
    const std::string to = "Show - S01E" + std::to_string(i) + ".mkv";
    forward.emplace_back(from, to);
    back.emplace_back(to, from);
  }
  for (int round = 0; round < rounds; ++round) {
    const fs::path mine = fresh_folder(root, "ours", files);
    std::vector<files::RenamePlanItem> plan;
    plan.reserve(files);
    for (const auto& [from, to] : forward) plan.push_back({(mine / from).string(), to});
    auto start = Clock::now();
    const auto done = history::rename_and_record(app, std::move(plan), files::RenameAction::Move,
                                                 files::ConflictPolicy::Skip);
    ours = std::min(ours, seconds_since(start));
    if (!done.history) return std::fprintf(stderr, "%s\n", done.history.error().c_str()), 1;
    if (!all_renamed(mine, files, "Show - ")) return std::fprintf(stderr, "rename incomplete\n"), 1;

    const auto id = history::list_rename_history(app).front().id;
    start = Clock::now();
    auto undone = history::undo_rename_batch(app, id);
    ours_undo = std::min(ours_undo, seconds_since(start));
    if (!undone || !all_renamed(mine, files, "file-"))
      return std::fprintf(stderr, "undo incomplete\n"), 1;

    const fs::path theirs = fresh_folder(root, "perl", files);
    const double there = perl_loop(theirs, forward);
    perl_ok = perl_ok && there >= 0 && all_renamed(theirs, files, "Show - ");
    perl = std::min(perl, there);
    const double back_again = perl_loop(theirs, back);
    perl_ok = perl_ok && back_again >= 0 && all_renamed(theirs, files, "file-");
    perl_undo = std::min(perl_undo, back_again);
  }
  fs::remove_all(root);

  std::printf("%d files in one folder, in-process, best of %d rounds\n", files, rounds);
  std::printf("%-36s %9s %9s\n", "", "rename", "undo");
  std::printf("%-36s %8.3fs %8.3fs\n", "reelwright rename_and_record / undo", ours, ours_undo);
  if (perl_ok)
    std::printf("%-36s %8.3fs %8.3fs\n", "perl loop (-e check, rename)", perl, perl_undo);
  else
    std::printf("perl: not available or its loop failed\n");
  if (perl_ok) std::printf("ratio reelwright / perl loop: %.2f\n", ours / perl);
  return 0;
}
