// The crash sweep's child: runs commands of the window through the real
// dispatcher with the file-step hook installed, so that the Nth file-system
// step fails with EIO, ends the process on the spot (SIGKILL), cuts the
// power first (each file system named in REELWRIGHT_CUT_MOUNTS, ':'
// between them, shut down without flushing its log, as a power cut leaves
// it), or stops the process (SIGSTOP, after printing "paused") until the
// sweep lets it go on.
//
//   reelwright_step_child CONFIG_DIR none|kill|fail|cut|pause N COMMAND [ARGUMENTS_JSON]
//
// COMMAND is a command name, or "undo_all": list the history, undo each
// batch in it, newest first, as a user clicking Undo on every row would, and
// list it once more.
// Prints each answer on a line ("ok <json>" or "error <json>") and, last,
// "steps <count>": how many steps ran, so the sweep knows where to stop.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "application/runtime.h"
#include "core/platform/file_io.h"
#include "tests/host/app/command_harness.h"

namespace {

#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
constexpr __u32 kShutdownNoLogFlush = 2;  // FS_GOING_FLAGS_NOLOGFLUSH

enum class Mode { None, Kill, Fail, Cut, Pause };

// The child's own state, set before any thread starts.
long g_steps = 0;
long g_at = 0;
Mode g_mode = Mode::None;
std::vector<int> g_cut;  // a descriptor on each file system the power cut takes

int step() {
  const long n = __atomic_add_fetch(&g_steps, 1, __ATOMIC_RELAXED);
  if (n != g_at) return 0;
  switch (g_mode) {
    case Mode::Cut:
      for (const int fd : g_cut) {
        __u32 flags = kShutdownNoLogFlush;
        (void)::ioctl(fd, FS_IOC_SHUTDOWN, &flags);
      }
      [[fallthrough]];
    case Mode::Kill:
      ::kill(::getpid(), SIGKILL);
      return EIO;
    case Mode::Pause:
      // Said first: a sweep whose child runs under a wrapper (another pid
      // namespace or host name) cannot see the stop itself.
      std::fputs("paused\n", stdout);
      std::fflush(stdout);
      ::raise(SIGSTOP);
      return 0;
    case Mode::Fail:
    case Mode::None:
      break;
  }
  return EIO;
}

void print_answer(const reelwright::testing::CommandAnswer& answer) {
  std::printf("%s %s\n", answer.ok ? "ok" : "error", answer.json.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s CONFIG_DIR none|kill|fail N COMMAND [ARGUMENTS_JSON]\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[2];
  g_mode = mode == "kill"    ? Mode::Kill
           : mode == "fail"  ? Mode::Fail
           : mode == "cut"   ? Mode::Cut
           : mode == "pause" ? Mode::Pause
                             : Mode::None;
  g_at = g_mode == Mode::None ? 0 : std::atol(argv[3]);
  if (const char* mounts = std::getenv("REELWRIGHT_CUT_MOUNTS"); mounts && g_mode == Mode::Cut) {
    std::string all = mounts;
    for (std::size_t at = 0; at <= all.size();) {
      const std::size_t end = std::min(all.find(':', at), all.size());
      if (end > at)
        g_cut.push_back(::open(all.substr(at, end - at).c_str(), O_RDONLY | O_DIRECTORY));
      at = end + 1;
    }
  }
  reelwright::platform::install_file_step_hook(step);

  reelwright::Runtime runtime(2, 2);
  reelwright::AppHandle app;
  app.runtime = &runtime;
  app.config_dir = argv[1];
  app.data_dir = std::string(argv[1]) + "/data";
  app.store_lock_wait = std::chrono::seconds(5);

  const std::string command = argv[4];
  const std::string arguments = argc > 5 ? argv[5] : "{}";
  if (command == "undo_all") {
    const auto listed = reelwright::testing::call_command(app, "list_rename_history");
    print_answer(listed);
    if (listed.ok) {
      const auto batches = nlohmann::json::parse(listed.json, nullptr, false);
      if (batches.is_array())
        for (const auto& batch : batches)
          print_answer(reelwright::testing::call_command(
              app, "undo_rename_batch", nlohmann::json{{"batchId", batch.value("id", "")}}.dump()));
    }
    print_answer(reelwright::testing::call_command(app, "list_rename_history"));
  } else {
    print_answer(reelwright::testing::call_command(app, command, arguments));
  }
  std::printf("steps %ld\n", __atomic_load_n(&g_steps, __ATOMIC_RELAXED));
  std::fflush(stdout);
  return 0;
}
