// collect_file_entries over one folder.
//
//   file_entries_bench FOLDER [RUNS]   best in-process time of RUNS walks
//   file_entries_bench --print FOLDER  one walk; each entry's path on a line,
//                                      for timing as a whole process
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "application/files/file_entries.h"
#include "core/platform/fresh_memory.h"

int main(int argc, char** argv) {
  // The allocator as the program's entry sets it.
  reelwright::platform::keep_freed_memory();
  if (argc >= 3 && std::strcmp(argv[1], "--print") == 0) {
    std::string out;
    for (const auto& entry : reelwright::collect_file_entries({argv[2]})) {
      out += entry.path;
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: file_entries_bench FOLDER [RUNS] | --print FOLDER\n");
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
  std::printf("  reelwright collect_file_entries in-process, best of %d: %.1f ms (%zu entries)\n",
              runs, best * 1e3, count);
  return 0;
}
