// Throughput of the checksum computations on one file, best of several runs.
// Usage: checksum_bench FILE [RUNS]. Prints one line per computation: wall
// seconds and MB/s (10^6 bytes per second), then the same rate by the
// process's CPU time, which a busy machine disturbs far less (for the
// side-by-side computation it counts both threads).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "application/sfv/checksum_jobs.h"
#include "core/sfv/checksum.h"

namespace {

using reelwright::sfv::ChecksumKind;

struct Timing {
  double wall = 1e300;
  double cpu = 1e300;
};

double process_cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Timing best_of(int runs, const std::function<bool()>& body) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    const double cpu0 = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
      std::fprintf(stderr, "checksum_bench: the computation failed\n");
      std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best.wall = std::min(best.wall, took.count());
    best.cpu = std::min(best.cpu, process_cpu_seconds() - cpu0);
  }
  return best;
}

// All three checksums of many small files, one after another on this
// thread as the naming job computes them: the paths, one a line, in
// `list`. Prints the median of `runs` (wall and CPU).
int small_files(const char* list, int runs) {
  std::vector<std::string> paths;
  if (FILE* in = std::fopen(list, "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
      std::string path(line);
      if (!path.empty() && path.back() == '\n') path.pop_back();
      if (!path.empty()) paths.push_back(std::move(path));
    }
    std::fclose(in);
  }
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    const double cpu0 = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& row : reelwright::naming_hash_rows(paths))
      if (row.error)
        return std::fprintf(stderr, "%s: %s\n", row.path.c_str(), row.error->c_str()), 1;
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(process_cpu_seconds() - cpu0);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%zu files: naming_hash_rows %.1f ms, cpu %.1f ms (medians of %d)\n", paths.size(),
              wall[wall.size() / 2] * 1e3, cpu[cpu.size() / 2] * 1e3, runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--files")
    return small_files(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
  if (argc < 2) {
    std::fprintf(stderr, "usage: checksum_bench FILE [RUNS] | --files LIST [RUNS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  const double bytes = static_cast<double>(st.st_size);

  struct Case {
    const char* name;
    std::function<bool()> body;
  };
  const std::vector<Case> cases = {
      {"reelwright naming_hash_rows (crc32+md5+sha1)",
       [&] { return !reelwright::naming_hash_rows({path})[0].error; }},
      {"reelwright crc32",
       [&] { return reelwright::sfv::compute_checksum(path, ChecksumKind::Crc32).has_value(); }},
      {"reelwright md5",
       [&] { return reelwright::sfv::compute_checksum(path, ChecksumKind::Md5).has_value(); }},
      {"reelwright sha1",
       [&] { return reelwright::sfv::compute_checksum(path, ChecksumKind::Sha1).has_value(); }},
  };
  for (const Case& c : cases) {
    const Timing t = best_of(runs, c.body);
    std::printf("%-48s %8.3f s %9.1f MB/s   cpu %8.3f s %9.1f MB/s\n", c.name, t.wall,
                bytes / t.wall / 1e6, t.cpu, bytes / t.cpu / 1e6);
  }
  return 0;
}
