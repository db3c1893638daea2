// The process entry: chooses the mode from the arguments and turns its
// outcome into the exit code.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "application/cli/cli_entry.h"
#include "application/window_loader.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/secrets_in_memory.h"

namespace {

// What every form of the system's entry hands on: the arguments after the
// program's name, as text.
int app_entry(const std::vector<std::string>& args) noexcept {
  // The stored credentials are opened in this process, in both modes.
  reelwright::platform::forbid_process_dumps();
  // Listings and previews of thousands of files come in bursts: their
  // memory is kept for the next, not faulted in again page by page.
  reelwright::platform::keep_freed_memory();
  try {
    if (const auto code = reelwright::cli::run_command_line_mode(args)) return *code;
    // The build names its own module: the test build's window reads what a
    // test hands in, the shipped one never does.
    return reelwright::run_window_module(REELWRIGHT_WINDOW_MODULE);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Reelwright: %s\n", e.what());
  } catch (...) {
    std::fputs("error while running Reelwright: internal failure\n", stderr);
  }
  return 101;
}

}  // namespace

int main(int argc, char** argv) {
  // Kept as the system's bytes: the command-line mode checks them itself,
  // and the window ignores them.
  return app_entry(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
