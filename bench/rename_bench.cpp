// 10,000 files in one folder renamed by a plan and then undone from the
// history, side by side with perl's rename doing the same renames (and the
// reverse ones) on an identical folder. Prints the best of several rounds.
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
#include <vector>

#include "application/history/history.h"
#include "core/files/rename_executor.h"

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

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs perl rename with `expression` over every file of `folder`; no shell.
bool run_perl_rename(const fs::path& folder, const std::string& expression) {
  std::vector<std::string> args = {"rename", expression};
  for (auto& n : names_in(folder)) args.push_back(n);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid;
  const int rc = posix_spawnp(&pid, "rename", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  for (int round = 0; round < rounds; ++round) {
    const fs::path mine = fresh_folder(root, "ours", files);
    std::vector<files::RenamePlanItem> plan;
    plan.reserve(files);
    for (int i = 0; i < files; ++i)
      plan.push_back({(mine / ("file-" + std::to_string(i) + ".mkv")).string(),
                      "Show - S01E" + std::to_string(i) + ".mkv"});
    auto start = Clock::now();
    auto results = files::rename_plan_job(std::move(plan), files::RenameAction::Move,
                                          files::ConflictPolicy::Skip);
    history::append_history_batch(app, results, files::RenameAction::Move);
    ours = std::min(ours, seconds_since(start));
    if (!all_renamed(mine, files, "Show - ")) return std::fprintf(stderr, "rename incomplete\n"), 1;

    const auto id = history::list_rename_history(app).front().id;
    start = Clock::now();
    auto undone = history::undo_rename_batch(app, id);
    ours_undo = std::min(ours_undo, seconds_since(start));
    if (!undone || !all_renamed(mine, files, "file-"))
      return std::fprintf(stderr, "undo incomplete\n"), 1;

    const fs::path theirs = fresh_folder(root, "perl", files);
    start = Clock::now();
    perl_ok = perl_ok && run_perl_rename(theirs, R"(s/^file-(\d+)\.mkv$/Show - S01E$1.mkv/)");
    perl = std::min(perl, seconds_since(start));
    start = Clock::now();
    perl_ok = perl_ok && run_perl_rename(theirs, R"(s/^Show - S01E(\d+)\.mkv$/file-$1.mkv/)");
    perl_undo = std::min(perl_undo, seconds_since(start));
    perl_ok = perl_ok && all_renamed(theirs, files, "file-");
  }
  fs::remove_all(root);

  std::printf("%d files, best of %d rounds\n", files, rounds);
  std::printf("%-24s %10s %10s\n", "", "rename", "undo");
  std::printf("%-24s %9.3fs %9.3fs\n", "reelwright (plan+history)", ours, ours_undo);
  if (perl_ok)
    std::printf("%-24s %9.3fs %9.3fs\n", "perl rename", perl, perl_undo);
  else
    std::printf("perl rename: not available or failed (Debian package rename)\n");
  return 0;
}
