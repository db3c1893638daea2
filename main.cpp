// The process entry: chooses the mode from the arguments and turns its
// outcome into the exit code.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "application/cli/cli_entry.h"

#if REELWRIGHT_HAS_SHELL
#include "application/shell/run_app.h"
#if REELWRIGHT_AUTOMATION
#include "application/shell/automation.h"
#endif
#endif

namespace {

int app_entry(int argc, char** argv) {
  // Kept as the system's bytes: the command-line mode checks them itself,
  // and the window ignores them.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto code = reelwright::cli::run_command_line_mode(args)) return *code;

#if REELWRIGHT_HAS_SHELL
#if REELWRIGHT_AUTOMATION
  // Test build: a WebDriver session drives it, with what the test hands in.
  reelwright::shell::run_app(reelwright::shell::automation_options());
#else
  reelwright::shell::run_app();
#endif
  return 0;
#else
  std::fputs("error while running Reelwright: this build has no window\n", stderr);
  return 101;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return app_entry(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Reelwright: %s\n", e.what());
  } catch (...) {
    std::fputs("error while running Reelwright: internal failure\n", stderr);
  }
  return 101;
}
