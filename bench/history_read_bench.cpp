// history.json's text read into records (parse_history) and written back
// (history_text), in memory, without the disk or the files that
// history_bench moves: batches of `files` entries with the paths a media
// library gives (about 500 bytes an entry). Timed in the thread's CPU time,
// which a busy shared machine disturbs less than the wall clock. Only functions the older tree
// has too are called, so this file builds unchanged against it.
//
//   history_read_bench [files] [batches] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/files/history_records.h"
#include "core/platform/fresh_memory.h"

namespace {

using namespace reelwright;

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<files::HistoryBatch> history(int files, int batches) {
  std::vector<files::HistoryBatch> out;
  for (int b = batches; b >= 1; --b) {
    const std::string folder =
        "/tmp/reelwright-history-bench/Media Library/TV/The Long Running Documentary Series "
        "About Coastal Towns (2019) [" +
        std::to_string(b) + "]/Season 01/";
    files::HistoryBatch batch{
        "batch-" + std::to_string(b), std::uint64_t(b), files::RenameAction::Move, {}};
    for (int i = 0; i < files; ++i)
      batch.entries.push_back(
          {folder + "The.Long.Running.Documentary.Series.About.Coastal.Towns.S01E" +
               std::to_string(i) + ".1080p.WEB-DL.DDP5.1.H.264-GRP.mkv",
           folder + "The Long Running Documentary Series About Coastal Towns - S01E" +
               std::to_string(i) + " - Episode " + std::to_string(i) + ".mkv"});
    out.push_back(std::move(batch));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int batches = argc > 2 ? std::atoi(argv[2]) : 3;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
  // The allocator as the program's entry sets it.
  platform::keep_freed_memory();
  const std::string text =
      files::history_text(history(files, batches), files::HistoryLayout::Store);
  std::vector<double> read_ms, write_ms;
  for (int r = 0; r < rounds; ++r) {
    double start = cpu_ms();
    auto records = files::parse_history(text);
    read_ms.push_back(cpu_ms() - start);
    if (!records || records->size() != std::size_t(batches)) {
      std::fprintf(stderr, "history.json did not read back\n");
      return 1;
    }
    start = cpu_ms();
    const std::string back = files::history_text(*records, files::HistoryLayout::Store);
    write_ms.push_back(cpu_ms() - start);
    if (back.size() != text.size()) {
      std::fprintf(stderr, "history.json did not write back alike\n");
      return 1;
    }
  }
  std::printf(
      "%d batches of %d files, %.1f MiB: parse_history %.1f ms, history_text %.1f ms "
      "of CPU (medians of %d)\n",
      batches, files, double(text.size()) / (1 << 20), median(read_ms), median(write_ms), rounds);
  return 0;
}
