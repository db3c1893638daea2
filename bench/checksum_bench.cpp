// Throughput of the checksum computations on one file, best of several runs.
// Usage: checksum_bench FILE [RUNS]. Prints one line per computation:
// name, seconds, MB/s (10^6 bytes per second).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "application/sfv/checksum_jobs.h"
#include "core/sfv/checksum.h"

namespace {

using reelwright::sfv::ChecksumKind;

double best_seconds(int runs, const std::function<bool()>& body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
      std::fprintf(stderr, "checksum_bench: the computation failed\n");
      std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: checksum_bench FILE [RUNS]\n");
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
    const double s = best_seconds(runs, c.body);
    std::printf("%-48s %8.3f s %9.1f MB/s\n", c.name, s, bytes / s / 1e6);
  }
  return 0;
}
