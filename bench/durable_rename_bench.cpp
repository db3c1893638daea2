// The window's rename, copy and undo of many files on a real disk, through
// the window's own road: rename_and_record (the guarded job, its journal,
// the record in history.json), then undo_rename_batch of that batch. Each
// round lays out `files` files of `kib` KiB in a fresh folder under the
// given parent (a real disk, not a memory file system), flushed to disk
// untimed, then times:
//   - move: rename_and_record of every file to a new name (skip);
//   - undo of the move: undo_rename_batch (every file back);
//   - copy: rename_and_record copying every file to a new name (skip);
//   - undo of the copy: undo_rename_batch (every copy removed).
// Medians of `rounds`. Only functions that the older tree has too are
// called, so this file builds unchanged against it.
//
//   durable_rename_bench PARENT [files] [kib] [rounds] [move|copy]
//
// The last argument times only that action and its undo (for a profiler).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "application/history/history.h"
#include "application/runtime.h"
#include "core/platform/fresh_memory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace reelwright;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void sync_all(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::syncfs(fd);
  ::close(fd);
}

std::size_t renamed(const std::vector<files::RenameResult>& results) {
  return static_cast<std::size_t>(std::count_if(results.begin(), results.end(), [](const auto& r) {
    return std::holds_alternative<files::Renamed>(r.outcome);
  }));
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the program's entry sets it.
  platform::keep_freed_memory();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PARENT [files] [kib] [rounds] [move|copy]\n", argv[0]);
    return 2;
  }
  const fs::path parent = argv[1];
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int kib = argc > 3 ? std::atoi(argv[3]) : 16;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  const std::string only = argc > 5 ? argv[5] : "";
  const std::string content(static_cast<std::size_t>(kib) * 1024, 'v');

  std::vector<double> move_ms, undo_move_ms, copy_ms, undo_copy_ms;
  for (int round = 0; round < rounds; ++round) {
    const fs::path root = parent / ("durable-rename-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path media = root / "media", config = root / "config";
    fs::create_directories(media);
    fs::create_directories(config);
    std::vector<files::RenamePlanItem> plan;
    for (int i = 0; i < files; ++i) {
      const fs::path file = media / ("Show.Name.S01E" + std::to_string(i) + ".720p.HDTV-GRP.mkv");
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, content.data(), content.size()) < 0) return 1;
      ::close(fd);
      plan.push_back({file.string(), "Show Name - " + std::to_string(i) + ".mkv"});
    }
    sync_all(root);
    Runtime runtime;
    const AppHandle app{.runtime = &runtime, .config_dir = config.string()};

    for (const auto action : {files::RenameAction::Move, files::RenameAction::Copy}) {
      const bool move = action == files::RenameAction::Move;
      if (!only.empty() && only != (move ? "move" : "copy")) continue;
      // Handed over as the window hands its plan over: made before the clock.
      auto items = plan;
      auto start = Clock::now();
      const auto done =
          history::rename_and_record(app, std::move(items), action, files::ConflictPolicy::Skip);
      (move ? move_ms : copy_ms).push_back(ms_since(start));
      if (renamed(done.results) != plan.size()) {
        std::fprintf(stderr, "only %zu of %zu renamed\n", renamed(done.results), plan.size());
        return 1;
      }
      const auto listed = history::list_rename_history(app);
      if (listed.empty()) return 1;
      sync_all(root);
      start = Clock::now();
      const auto undone = history::undo_rename_batch(app, listed.front().id);
      (move ? undo_move_ms : undo_copy_ms).push_back(ms_since(start));
      if (!undone) return 1;
      sync_all(root);
    }
    fs::remove_all(root);
  }
  std::printf("%d files of %d KiB, medians of %d\n", files, kib, rounds);
  std::printf(
      "move: %.0f ms\nundo of the move: %.0f ms\ncopy: %.0f ms\nundo of the copy: %.0f ms\n",
      median(move_ms), median(undo_move_ms), median(copy_ms), median(undo_copy_ms));
  return 0;
}
