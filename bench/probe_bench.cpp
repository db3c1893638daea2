// Probing speed beside the usual peers on the same files in one run, every
// side a whole process started the same way (posix_spawn, no shell, output
// to /dev/null), each case run once untimed first so every file is in the
// page cache for all:
//   - 1,000 fixture-sized files (the committed test clips, copied round-robin)
//     in one process: ours (`probe_bench --probe FILE...`, which prints the
//     rows as JSON) against `mediainfo --Output=JSON` given all of them;
//   - one process per file over every 20th small file: ours, mediainfo, and
//     `ffprobe -show_format -show_streams` (the only way ffprobe takes files),
//     beside `true`, the cost of starting any process;
//   - large sparse files with a real header, one process each: an MP4 whose
//     movie box sits behind 8 GiB of media data, and a Matroska file whose
//     segment claims 8 GiB.
// Ours in-process (probe_rows on warm files, best of the repeats) is printed
// apart, for reference: it has no peer. A peer that is not installed is skipped.
//
//   probe_bench [repeats]          the comparison (repeats: in-process passes)
//   probe_bench --probe FILE...    probe the files, print the JSON rows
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
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "application/probe/probe_rows.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kFixtures = fs::path(REELWRIGHT_SOURCE_DIR) / "core/files/testdata";
constexpr std::uint64_t kLarge = 8ull << 30;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string be(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char(v >> (8 * i));
  return out;
}

// ftyp, then an 8 GiB media data box (64-bit size, sparse), then the movie box.
fs::path large_mp4(const fs::path& dir) {
  std::string src = slurp(kFixtures / "moov_end.mp4");
  std::string head, moov;
  for (std::size_t at = 0; at + 8 <= src.size();) {
    std::uint64_t size = std::uint8_t(src[at]) << 24 | std::uint8_t(src[at + 1]) << 16 |
                         std::uint8_t(src[at + 2]) << 8 | std::uint8_t(src[at + 3]);
    std::string type = src.substr(at + 4, 4);
    if (type == "ftyp") head = src.substr(at, size);
    if (type == "moov") moov = src.substr(at, size);
    at += size;
  }
  fs::path out = dir / "large.mp4";
  std::ofstream f(out, std::ios::binary);
  f << head << be(1, 4) << "mdat" << be(kLarge, 8);
  f.seekp(std::streamoff(head.size() + kLarge));
  f << moov;
  return out;
}

// A real header whose segment size is patched to run over 8 GiB of sparse data.
fs::path large_mkv(const fs::path& dir) {
  std::string src = slurp(kFixtures / "h264_ac3_dts.mkv");
  auto at = src.find("\x18\x53\x80\x67");
  fs::path out = dir / "large.mkv";
  if (at != std::string::npos && std::uint8_t(src[at + 4]) == 0x01) {
    std::uint64_t data = at + 12;
    src.replace(at + 4, 8, "\x01" + be(kLarge - data, 7));
  }
  std::ofstream f(out, std::ios::binary);
  f << src;
  f.close();
  fs::resize_file(out, kLarge);
  return out;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `args` (searched on PATH) with its output to /dev/null; its wall seconds.
double run_process(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each command once untimed, then the sum over all of them, best of `runs`.
double best_total(const std::vector<std::vector<std::string>>& commands, int runs) {
  for (const auto& c : commands) run_process(c);
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    double total = 0;
    for (const auto& c : commands) total += run_process(c);
    best = std::min(best, total);
  }
  return best;
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void report(const char* what, const char* tool, double total, std::size_t files) {
  std::printf("%-22s %-10s %10.1f us/file  (%zu files, %.3f s)\n", what, tool,
              total / double(files) * 1e6, files, total);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--probe") {
    const std::vector<std::string> paths(argv + 2, argv + argc);
    const std::string out = nlohmann::ordered_json(reelwright::probe_rows(paths)).dump();
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string self = fs::canonical("/proc/self/exe").string();
  fs::path dir = fs::temp_directory_path() / ("probe_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<fs::path> clips;
  for (const auto& e : fs::directory_iterator(kFixtures)) {
    auto ext = e.path().extension();
    if (ext == ".mp4" || ext == ".mov" || ext == ".mkv" || ext == ".webm")
      clips.push_back(e.path());
  }
  std::sort(clips.begin(), clips.end());
  std::vector<std::string> small;
  for (int i = 0; i < 1000; ++i) {
    const fs::path& from = clips[std::size_t(i) % clips.size()];
    fs::path to = dir / ("clip" + std::to_string(i) + from.extension().string());
    fs::copy_file(from, to);
    small.push_back(to.string());
  }
  std::vector<std::string> large = {large_mp4(dir).string(), large_mkv(dir).string()};

  const bool mediainfo = have("mediainfo"), ffprobe = have("ffprobe");
  if (!mediainfo) std::puts("mediainfo not installed: skipped");
  if (!ffprobe) std::puts("ffprobe not installed: skipped");
  constexpr int kRuns = 3;
  auto per_file = [&](const std::vector<std::string>& prefix, const std::vector<std::string>& paths,
                      std::size_t step) {
    std::vector<std::vector<std::string>> commands;
    for (std::size_t i = 0; i < paths.size(); i += step) {
      commands.push_back(prefix);
      commands.back().push_back(paths[i]);
    }
    return std::pair(best_total(commands, kRuns), commands.size());
  };
  auto all_in_one = [&](std::vector<std::string> command, const std::vector<std::string>& paths) {
    command.insert(command.end(), paths.begin(), paths.end());
    return best_total({command}, kRuns);
  };
  const std::vector<std::string> ours = {self, "--probe"};
  const std::vector<std::string> info = {"mediainfo", "--Output=JSON"};
  const std::vector<std::string> ff = {"ffprobe", "-v", "quiet", "-show_format", "-show_streams"};

  std::printf("whole processes, best of %d\n", kRuns);
  report("1,000 small, 1 process", "reelwright", all_in_one(ours, small), small.size());
  if (mediainfo)
    report("1,000 small, 1 process", "mediainfo", all_in_one(info, small), small.size());
  for (const auto& [name, prefix, on] :
       {std::tuple("reelwright", ours, true), std::tuple("mediainfo", info, mediainfo),
        std::tuple("ffprobe", ff, ffprobe),
        std::tuple("true", std::vector<std::string>{"true"}, true)}) {
    if (!on) continue;
    const auto [total, count] = per_file(prefix, small, 20);
    report("small, 1 process each", name, total, count);
  }
  for (const auto& p : large) {
    const std::string label = fs::path(p).filename().string();
    for (const auto& [name, prefix, on] :
         {std::tuple("reelwright", ours, true), std::tuple("mediainfo", info, mediainfo),
          std::tuple("ffprobe", ff, ffprobe)}) {
      if (on) report(label.c_str(), name, per_file(prefix, {p}, 1).first, 1);
    }
  }

  // In-process, warm, best of `repeats` passes: no peer does this.
  auto best = [&](const std::vector<std::string>& paths) {
    double best_s = 1e9;
    for (int r = 0; r < repeats; ++r) {
      auto t = Clock::now();
      auto rows = reelwright::probe_rows(paths);
      double s = seconds_since(t);
      if (rows.size() != paths.size() || !rows.back().probe.container) std::abort();
      best_s = std::min(best_s, s);
    }
    return best_s;
  };
  std::printf("reelwright in-process (probe_rows, warm), best of %d\n", repeats);
  report("1,000 small files", "reelwright", best(small), small.size());
  for (const auto& p : large) report(fs::path(p).filename().c_str(), "reelwright", best({p}), 1);

  fs::remove_all(dir);
  return 0;
}
