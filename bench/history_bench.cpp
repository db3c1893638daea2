// The rename history with one, two and three large batches stored, each
// entry about 500 bytes as ordinary long paths make it. Batch k moves
// `files` real files in a folder of its own and records them, through the
// window's own road (rename_and_record: the guarded job, its journal, the
// record); with k batches stored it measures:
//   - history.json's size;
//   - a one-file rename: rename_and_record of one file (the move, its
//     journal, lock, load, add the batch, save), and the same rename through
//     the execute_rename command as the page sends it (the same, and the
//     answer);
//   - listing through the list_rename_history command: how long the calling
//     thread (the window's main loop) is held, and when the answer arrives;
//   - undo of the newest batch through undo_rename_batch;
//   - reading history.json's text into records (parse_history) and writing
//     them back as its text (history_text), in memory, with no disk.
// Every measurement starts from the same copy of history.json with k
// batches (copied back untimed), so one that loses batches does not change
// the next. Only functions and commands that the older tree has too are
// called, so this file builds unchanged against it.
//
//   history_bench [files] [batches] [rounds]
//
// The save of a batch as the history grows ("save"): history.json holding
// 0, 10,000, 50,000 and 100,000 entries (batches of 10,000 with the window's
// path lengths, about 220 bytes an entry), written as another process of the
// program leaves it; then rename_and_record of one file, first (this
// process has not seen the file) and `rounds` more, each on the history the
// last one saved, as the window's renames follow each other; then 3 batches
// of 10,000 files, each on the last one's history. One real file or folder
// of files moves back and forth, so the history grows by each batch.
//
//   history_bench save [rounds]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/commands/dispatcher.h"
#include "application/commands/table.h"
#include "application/history/history.h"
#include "application/runtime.h"
#include "core/files/history_records.h"
#include "core/files/rename_executor.h"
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

// Folders as a media library names them; with the file names below an
// entry of history.json takes about 500 bytes.
fs::path batch_folder(const fs::path& root, int batch) {
  return root / "Media Library" / "TV" /
         ("The Long Running Documentary Series About Coastal Towns (2019) [" +
          std::to_string(batch) + "]") /
         "Season 01";
}

std::string old_name(int i) {
  return "The.Long.Running.Documentary.Series.About.Coastal.Towns.S01E" + std::to_string(i) +
         ".1080p.WEB-DL.DDP5.1.H.264-GRP.mkv";
}
std::string new_name(int i) {
  return "The Long Running Documentary Series About Coastal Towns - S01E" + std::to_string(i) +
         " - Episode " + std::to_string(i) + ".mkv";
}

std::vector<files::RenamePlanItem> make_files(const fs::path& folder, int files) {
  fs::create_directories(folder);
  std::vector<files::RenamePlanItem> plan;
  plan.reserve(files);
  for (int i = 0; i < files; ++i) {
    const fs::path p = folder / old_name(i);
    std::ofstream(p) << "x";
    plan.push_back({p.string(), new_name(i)});
  }
  return plan;
}

int count_prefixed(const fs::path& folder, const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    n += e.path().filename().string().starts_with(prefix);
  return n;
}

struct Answer {
  bool ok = false;
  std::string json;
  double held_ms = 0;    // until invoke_handler returned to its caller
  double answer_ms = 0;  // until the answer arrived
};

// Calls `name` as the window's bridge does, on this thread, and waits for
// its answer.
Answer call(const AppHandle& app, const char* name, std::string args) {
  auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto got = answered->get_future();
  commands::Reply reply([answered](bool ok, std::string json) {
    answered->set_value({ok, std::move(json)});
  });
  const auto start = Clock::now();
  commands::invoke_handler({name, std::move(args), app, reply});
  Answer a;
  a.held_ms = ms_since(start);
  auto [ok, json] = got.get();
  a.answer_ms = ms_since(start);
  a.ok = ok;
  a.json = std::move(json);
  return a;
}

// Batches in a listing answer: each batch object begins with its id.
int batches_in(const std::string& listing) {
  int n = 0;
  for (std::size_t at = 0; (at = listing.find("{\"id\":", at)) != std::string::npos; ++at) ++n;
  return n;
}

// The id of the newest batch as history.json spells it (its first "id"),
// read from the file itself so that a history the program cannot read
// still names the batch to try.
std::string newest_id(const fs::path& history) {
  std::ifstream in(history);
  std::string head(4096, '\0');
  in.read(head.data(), head.size());
  const std::size_t key = head.find("\"id\": \"");
  if (key == std::string::npos) return {};
  const std::size_t begin = key + 7;
  return head.substr(begin, head.find('"', begin) - begin);
}

// Files the store put aside as unreadable; removed so each round starts alike.
int remove_set_aside(const fs::path& config) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(config))
    if (e.path().filename().string().starts_with("history.json.unreadable-"))
      n += fs::remove(e.path());
  return n;
}

// history.json of `entries` entries in batches of 10,000, newest first, as
// the store writer lays it out, written and flushed outside the program.
void seed_history(const fs::path& history, const fs::path& root, int entries) {
  std::vector<files::HistoryBatch> batches;
  for (int b = 0; b * 10000 < entries; ++b) {
    files::HistoryBatch batch{"batch-" + std::to_string(1700000000000 - b),
                              1700000000000u - b,
                              files::RenameAction::Move,
                              {}};
    const std::string folder = (root / ("Library " + std::to_string(b))).string() + "/";
    for (int i = 0; i < std::min(10000, entries - b * 10000); ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Show.Number.%05d.S1E0.720p", i);
      batch.entries.push_back({folder + name + "-x-x.mkv", folder + name + "-x-x-x.mkv"});
    }
    batches.push_back(std::move(batch));
  }
  const std::string text = files::history_text(batches, files::HistoryLayout::Store);
  const int fd = ::open(history.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::fsync(fd) != 0)
    std::perror("seeding history.json");
  ::close(fd);
}

std::string fmt_ms(const std::vector<double>& v) {
  std::string out;
  for (double x : v) out += (out.empty() ? "" : " ") + std::to_string(int(x + 0.5));
  return out;
}

int run_saves(int rounds) {
  platform::keep_freed_memory();  // as the program's main does
  const fs::path root =
      fs::temp_directory_path() / ("reelwright-history-save-" + std::to_string(getpid()));
  Runtime runtime;
  const auto action = files::RenameAction::Move;
  const auto skip = files::ConflictPolicy::Skip;
  std::printf("save of a batch by the size of the history (rename_and_record, ms)\n");
  for (const int entries : {0, 10000, 50000, 100000}) {
    fs::remove_all(root);
    const fs::path config = root / "config";
    fs::create_directories(config);
    const fs::path history = config / "history.json";
    if (entries > 0) seed_history(history, root, entries);
    const AppHandle app{.runtime = &runtime, .config_dir = config.string()};

    // One file, moved back and forth.
    const fs::path one = root / "Single" / "a.mkv";
    fs::create_directories(one.parent_path());
    std::ofstream(one) << "x";
    std::vector<double> first, then;
    for (int r = 0; r <= rounds; ++r) {
      const bool back = r % 2 == 1;
      const fs::path from = back ? one.parent_path() / "b.mkv" : one;
      const auto start = Clock::now();
      (void)history::rename_and_record(app, {{from.string(), back ? "a.mkv" : "b.mkv"}}, action,
                                       skip);
      (r == 0 ? first : then).push_back(ms_since(start));
    }
    const auto one_file_size = fs::exists(history) ? fs::file_size(history) : 0;

    // 10,000 files, moved back and forth.
    const fs::path folder = root / "Batch";
    auto plan = make_files(folder, 10000);
    std::vector<files::RenamePlanItem> back_plan;
    for (int i = 0; i < 10000; ++i)
      back_plan.push_back({(folder / new_name(i)).string(), old_name(i)});
    std::vector<double> batch;
    for (int r = 0; r < 3; ++r) {
      auto items = r % 2 == 0 ? plan : back_plan;
      const auto start = Clock::now();
      (void)history::rename_and_record(app, std::move(items), action, skip);
      batch.push_back(ms_since(start));
    }
    std::printf(
        "%6d entries (%5.1f MiB): one file: first %.0f, then median %.1f (%s); "
        "10,000 files: %s (history then %.1f MiB)\n",
        entries, double(one_file_size) / (1 << 20), first[0], median(then), fmt_ms(then).c_str(),
        fmt_ms(batch).c_str(), double(fs::file_size(history)) / (1 << 20));
  }
  fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "save")
    return run_saves(argc > 2 ? std::atoi(argv[2]) : 7);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int batches = argc > 2 ? std::atoi(argv[2]) : 3;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  const fs::path root =
      fs::temp_directory_path() / ("reelwright-history-bench-" + std::to_string(getpid()));
  const fs::path config = root / "config";
  const fs::path history = config / "history.json";
  const fs::path snapshot = root / "history.snapshot";
  fs::create_directories(config);
  Runtime runtime;
  const AppHandle app{.runtime = &runtime, .config_dir = config.string()};

  const auto* listing_row = commands::command_table().find("list_rename_history");
  std::printf("list_rename_history: %s\n",
              listing_row && listing_row->asynchronous
                  ? "asynchronous (its work runs off the calling thread)"
                  : "synchronous (its work runs on the calling thread)");
  std::printf("%d files a batch, %d rounds a measurement (median)\n\n", files, rounds);

  // One file of its own for the one-file renames.
  const fs::path single = root / "Single" / old_name(0);
  fs::create_directories(single.parent_path());
  std::ofstream(single) << "x";

  for (int k = 1; k <= batches; ++k) {
    const fs::path folder = batch_folder(root, k);
    auto plan = make_files(folder, files);
    const auto forward = plan;
    auto start = Clock::now();
    (void)history::rename_and_record(app, std::move(plan), files::RenameAction::Move,
                                     files::ConflictPolicy::Skip);
    const double record_ms = ms_since(start);
    const int set_aside_by_record = remove_set_aside(config);
    fs::copy_file(history, snapshot, fs::copy_options::overwrite_existing);
    const auto size = fs::file_size(history);
    // On disk, as a save leaves it: a copy still being written back would
    // be flushed by the next save's fsync and charged to it.
    const auto restore = [&] {
      fs::copy_file(snapshot, history, fs::copy_options::overwrite_existing);
      remove_set_aside(config);
      const int fd = ::open(history.c_str(), O_RDONLY | O_CLOEXEC);
      ::fsync(fd);
      ::close(fd);
    };

    std::printf("== %d batch%s of %d stored\n", k, k == 1 ? "" : "es", files);
    std::printf("history.json: %.1f MiB (%ju bytes", double(size) / (1 << 20),
                std::uintmax_t(size));
    if (k == 1) std::printf(", %.0f bytes an entry", double(size) / files);
    std::printf(")%s\n",
                set_aside_by_record ? "; recording this batch set the earlier file aside" : "");
    std::printf("renaming and recording this batch (rename_and_record): %.0f ms\n", record_ms);

    std::vector<double> held, answered;
    int listed = 0;
    std::size_t answer_bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      restore();
      const auto a = call(app, "list_rename_history", "{}");
      held.push_back(a.held_ms);
      answered.push_back(a.answer_ms);
      listed = a.ok ? batches_in(a.json) : -1;
      answer_bytes = a.json.size();
    }
    std::printf(
        "listing (list_rename_history command): calling thread held %.1f ms, answer "
        "after %.0f ms, %d of %d batches listed (%.1f MiB answer)\n",
        median(held), median(answered), listed, k, double(answer_bytes) / (1 << 20));

    {
      std::ifstream in(snapshot, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      std::vector<double> read_ms, write_ms;
      std::size_t read_batches = 0;
      for (int r = 0; r < rounds; ++r) {
        start = Clock::now();
        auto records = files::parse_history(text);
        read_ms.push_back(ms_since(start));
        if (!records) break;
        read_batches = records->size();
        start = Clock::now();
        const std::string back = files::history_text(*records, files::HistoryLayout::Store);
        write_ms.push_back(ms_since(start));
        if (back != text) read_batches = 0;
      }
      std::printf("in memory: parse_history %.1f ms (%zu batches read), history_text %.1f ms%s\n",
                  median(read_ms), read_batches, median(write_ms),
                  read_batches ? "" : " (did not read back as written)");
    }

    std::vector<double> append_ms, command_ms;
    int listed_after = 0, set_aside = 0;
    for (int r = 0; r < rounds; ++r) {
      restore();
      start = Clock::now();
      (void)history::rename_and_record(app, {{single.string(), new_name(0)}},
                                       files::RenameAction::Move, files::ConflictPolicy::Skip);
      append_ms.push_back(ms_since(start));
      fs::rename(single.parent_path() / new_name(0), single);
      listed_after = int(history::list_rename_history(app).size());
      set_aside = remove_set_aside(config);

      restore();
      nlohmann::json args = {{"items", {{{"source", single.string()}, {"newName", new_name(0)}}}},
                             {"action", "move"},
                             {"conflict", "skip"}};
      const auto a = call(app, "execute_rename", args.dump());
      command_ms.push_back(a.answer_ms);
      fs::rename(single.parent_path() / new_name(0), single);
    }
    std::printf(
        "one-file rename: rename_and_record %.0f ms, execute_rename "
        "answer %.0f ms; %d batch(es) listed after it%s\n",
        median(append_ms), median(command_ms), listed_after,
        set_aside ? ", the earlier file set aside" : "");

    restore();
    const std::string id = newest_id(history);
    start = Clock::now();
    const auto undone = history::undo_rename_batch(app, id);
    const double undo_ms = ms_since(start);
    if (undone) {
      const auto reverted = std::count_if(undone->begin(), undone->end(), [](const auto& u) {
        return std::holds_alternative<files::Reverted>(u.outcome);
      });
      std::printf("undo of the newest batch: %td of %d files back in %.0f ms (%d in place)\n\n",
                  reverted, files, undo_ms, count_prefixed(folder, "The.Long.Running.Documentary"));
      // Back as recorded, so the history stays true for the batches after.
      (void)files::rename_plan_job(forward, files::RenameAction::Move, files::ConflictPolicy::Skip);
    } else {
      std::printf("undo of the newest batch: not possible (%s), %.0f ms\n\n",
                  undone.error().c_str(), undo_ms);
    }
    restore();
  }
  fs::remove_all(root);
  return 0;
}
