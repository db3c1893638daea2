// The command-line rename mode on 10,000 files named like real releases in
// nested folders (shows, seasons), offline: the test listing, and a real move,
// side by side with perl's rename doing the equivalent move of the same
// files in an identical tree. Prints the best of several rounds.
//
//   cli_bench [reelwright executable] [files] [rounds]
#include <fcntl.h>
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

// Handed to each child in run, which is how the variables main sets with setenv reach the measured
// programs.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With 4 seasons of 25 episodes, each full show takes 100 consecutive files.
constexpr int kEpisodes = 25;
constexpr int kSeasons = 4;
const char* const kTags[] = {"720p.HDTV.x264-KILLERS", "1080p.WEB-DL.DDP5.1.H.264-NTb",
                             "2160p.BluRay.x265.10bit-GRP", "480p.DVDRip.XviD-SAiNTS"};

// Show.Name.7/Season 2/Show.Name.7.S02E13.720p.HDTV.x264-KILLERS.mkv, and the
// relative paths in creation order.
std::vector<std::string> fresh_tree(const fs::path& root, int files) {
  // A move leaves renamed files behind, so each round has to start from an empty folder.
  fs::remove_all(root);
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    // File 137 gives show 137 / 100 = 1, season 137 / 25 % 4 + 1 = 2, episode 137 % 25 + 1 = 13
    // and tag 137 % 4 = 1: Show.Name.1.S02E13.1080p.WEB-DL.DDP5.1.H.264-NTb.mkv.
    const int show = i / (kEpisodes * kSeasons), season = i / kEpisodes % kSeasons + 1,
              episode = i % kEpisodes + 1;
    const std::string name = "Show.Name." + std::to_string(show);
    char file[160];
    std::snprintf(file, sizeof file, "%s.S%02dE%02d.%s.mkv", name.c_str(), season, episode,
                  kTags[i % 4]);
    const fs::path folder = root / name / ("Season " + std::to_string(season));
    fs::create_directories(folder);
    std::ofstream(folder / file) << "x";
    // Relative to root, because perl's rename gets these paths as arguments while running inside
    // that folder.
    paths.push_back((fs::path(name) / ("Season " + std::to_string(season)) / file).string());
  }
  return paths;
}

// Runs `args` in `cwd` with standard output to /dev/null; the exit code.
int run(const std::vector<std::string>& args, const fs::path& cwd) {
  // posix_spawnp takes non-const char pointers, so argv points into this copy, which must outlive
  // the call and not be resized after the pointers are taken.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder change happens in the child only; the benchmark's own working folder stays as it
  // was.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, like a failed spawn, so 0 means a normal exit with
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double timed(const std::vector<std::string>& args, const fs::path& cwd, bool& ok) {
  const auto start = Clock::now();
  // Once ok is false nothing more is run and the measured time is close to zero. Such times are
  // not printed, since main checks the flag first.
  ok = ok && run(args, cwd) == 0;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every file renamed to "Show Name 7 - S02E13.mkv" in its own folder.
bool all_renamed(const fs::path& root, int files) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      const std::string name = e.path().filename().string();
      // Adds 1 for a name that passes every test. A file that was lost, overwritten or left with
      // its release tag makes the total fall short of files.
      n += name.starts_with("Show Name ") && name.find(" - S0") != std::string::npos &&
           name.find("x264") == std::string::npos && name.find("H.264") == std::string::npos &&
           name.find("x265") == std::string::npos && name.find("XviD") == std::string::npos;
    }
  return n == files;
}

}  // namespace

int main(int argc, char** argv) {
  // By default the executable is looked for one folder above the benchmark's own:
  // build/bench/cli_bench would run build/reelwright.
  const std::string exe =
      argc > 1
          ? argv[1]
          : (fs::canonical("/proc/self/exe").parent_path().parent_path() / "reelwright").string();
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const fs::path root =
      fs::temp_directory_path() / ("reelwright-cli-bench-" + std::to_string(getpid()));
  // No saved settings are read offline, but keep the run away from the user's.
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

  const std::vector<std::string> scheme = {exe, "-rename", "--format", "{n} - {s00e00}"};
  double listing = 1e9, ours = 1e9, perl = 1e9;
  bool ok = true, perl_ok = true;
  for (int round = 0; round < rounds; ++round) {
    const fs::path mine = root / "ours";
    // One tree serves both runs: the test listing comes first, and the move then needs the
    // original names still in place.
    fresh_tree(mine, files);
    std::vector<std::string> test = scheme;
    test.insert(test.end(), {"--action", "test", "."});
    listing = std::min(listing, timed(test, mine, ok));
    std::vector<std::string> move = scheme;
    move.push_back(".");
    ours = std::min(ours, timed(move, mine, ok));
    // The check walks the tree after the clock has stopped, so it adds nothing to the measured
    // move.
    ok = ok && all_renamed(mine, files);

    const fs::path theirs = root / "perl";
    // The pattern matches only within the last path component, so folders are kept. For
    // Show.Name.1.S02E13.1080p.WEB-DL.DDP5.1.H.264-NTb.mkv, $1 is Show.Name.1, its dots become
    // spaces, and the result is "Show Name 1 - S02E13.mkv".
    std::vector<std::string> args = {
        "rename", R"(s{([^/]+)\.S(\d+)E(\d+)\.[^/]*\.mkv$}{($1 =~ tr/./ /r) . " - S$2E$3.mkv"}e)"};
    const auto paths = fresh_tree(theirs, files);
    args.insert(args.end(), paths.begin(), paths.end());
    perl = std::min(perl, timed(args, theirs, perl_ok));
    perl_ok = perl_ok && all_renamed(theirs, files);
  }
  // Comes before the failure return so that the temporary tree is removed in either case.
  fs::remove_all(root);
  if (!ok) return std::fprintf(stderr, "reelwright run failed or renamed wrongly\n"), 1;

  // The show count is rounded up: 101 files give (101 + 99) / 100 = 2 shows.
  std::printf("%d files in %d shows x %d seasons, best of %d rounds\n", files,
              (files + kEpisodes * kSeasons - 1) / (kEpisodes * kSeasons), kSeasons, rounds);
  std::printf("%-36s %9.3fs\n", "reelwright --action test (listing)", listing);
  std::printf("%-36s %9.3fs\n", "reelwright move", ours);
  if (perl_ok)
    std::printf("%-36s %9.3fs  (file list given, not walked)\n", "perl rename move", perl);
  else
    std::printf("perl rename: not available or failed (Debian package rename)\n");
  // Above 1 means reelwright took longer than perl. A missing perl rename only drops the
  // comparison; the run still ends with 0.
  if (perl_ok) std::printf("move ratio reelwright / perl: %.2f\n", ours / perl);
  return 0;
}
