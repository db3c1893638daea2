// Time of collect_file_entries over one folder, best of several runs.
// Usage: file_entries_bench FOLDER [RUNS]. Prints the entry count and time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "application/files/file_entries.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: file_entries_bench FOLDER [RUNS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double best = 1e300;
  std::size_t count = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    count = reelwright::collect_file_entries({folder}).size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  std::printf("%-48s %8.3f s  (%zu entries)\n", "reelwright collect_file_entries", best, count);
  return 0;
}
