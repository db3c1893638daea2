// Probing speed beside the usual peers, on the same files in one run:
//   - 1,000 fixture-sized files (the committed test clips, copied round-robin);
//   - large sparse files with a real header: an MP4 whose movie box sits
//     behind 8 GiB of media data, and a Matroska file whose segment claims
//     8 GiB.
// Peers: `mediainfo --Output=JSON` (all small files in one call, its fastest
// use) and `ffprobe -show_format -show_streams` (one call per file, the only
// way it takes files; every tenth small file, as its process start-up makes
// a full pass take minutes). A peer that is not installed is skipped.
// Run: probe_bench [repeats]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "application/probe/probe_rows.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kFixtures = fs::path(__FILE__).parent_path().parent_path() / "core/files/testdata";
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

std::string shell_quoted(const fs::path& p) { return "'" + p.string() + "'"; }

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void report(const char* what, const char* tool, double total, std::size_t files) {
  std::printf("%-22s %-10s %10.1f us/file  (%zu files, %.3f s)\n", what, tool,
              total / double(files) * 1e6, files, total);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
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

  // Ours: warm cache, best of `repeats` passes.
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
  report("1,000 small files", "reelwright", best(small), small.size());
  for (const auto& p : large) report(fs::path(p).filename().c_str(), "reelwright", best({p}), 1);

  if (have("mediainfo")) {
    std::string all = "mediainfo --Output=JSON";
    for (const auto& p : small) all += " " + shell_quoted(fs::path(p));
    auto t = Clock::now();
    if (std::system((all + " >/dev/null 2>&1").c_str()) != 0) std::puts("mediainfo failed");
    report("1,000 small files", "mediainfo", seconds_since(t), small.size());
    for (const auto& p : large) {
      t = Clock::now();
      (void)std::system(
          ("mediainfo --Output=JSON " + shell_quoted(fs::path(p)) + " >/dev/null 2>&1").c_str());
      report(fs::path(p).filename().c_str(), "mediainfo", seconds_since(t), 1);
    }
  } else {
    std::puts("mediainfo not installed: skipped");
  }

  if (have("ffprobe")) {
    auto t = Clock::now();
    std::size_t probed = 0;
    for (std::size_t i = 0; i < small.size(); i += 10, ++probed) {
      (void)std::system(("ffprobe -v quiet -show_format -show_streams " +
                         shell_quoted(fs::path(small[i])) + " >/dev/null 2>&1")
                            .c_str());
    }
    report("1,000 small files", "ffprobe", seconds_since(t), probed);
    for (const auto& p : large) {
      t = Clock::now();
      (void)std::system(("ffprobe -v quiet -show_format -show_streams " +
                         shell_quoted(fs::path(p)) + " >/dev/null 2>&1")
                            .c_str());
      report(fs::path(p).filename().c_str(), "ffprobe", seconds_since(t), 1);
    }
  } else {
    std::puts("ffprobe not installed: skipped");
  }

  fs::remove_all(dir);
  return 0;
}
