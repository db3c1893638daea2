// The crash sweep's child: runs commands of the window through the real
// dispatcher with the file-step hook installed, so that the Nth file-system
// step fails with EIO or ends the process on the spot (SIGKILL).
//
//   reelwright_step_child CONFIG_DIR none|kill|fail N COMMAND [ARGUMENTS_JSON]
//
// COMMAND is a command name, or "undo_all": list the history, undo each
// batch in it, newest first, as a user clicking Undo on every row would, and
// list it once more.
// Prints each answer on a line ("ok <json>" or "error <json>") and, last,
// "steps <count>": how many steps ran, so the sweep knows where to stop.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "application/runtime.h"
#include "core/platform/file_io.h"
#include "tests/host/app/command_harness.h"

namespace {

// The child's own state, set before any thread starts.
long g_steps = 0;
long g_at = 0;
bool g_kill = false;

int step() {
  const long n = __atomic_add_fetch(&g_steps, 1, __ATOMIC_RELAXED);
  if (n != g_at) return 0;
  if (g_kill) ::kill(::getpid(), SIGKILL);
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
  g_kill = mode == "kill";
  g_at = mode == "none" ? 0 : std::atol(argv[3]);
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
