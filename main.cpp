// The process entry: chooses the mode from the arguments and turns its
// outcome into the exit code.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/platform/utf8_text.h"

#if REELWRIGHT_HAS_SHELL
#include "application/shell/run_app.h"
#endif

namespace {

int app_entry(int argc, char** argv) {
  std::vector<std::string> args;
  // Every later step takes the arguments as text.
  for (int i = 1; i < argc; ++i) args.push_back(reelwright::platform::lossy_utf8(argv[i]));

    // The command-line mode branch goes here, before the window starts.

#if REELWRIGHT_HAS_SHELL
#if REELWRIGHT_AUTOMATION
  // Test build: a WebDriver session drives it, with its own configuration folder.
  reelwright::shell::ShellOptions options{.allow_automation = true, .config_dir = {}};
  if (const char* dir = std::getenv("REELWRIGHT_TEST_CONFIG_DIR"); dir && *dir)
    options.config_dir = dir;
  reelwright::shell::run_app(options);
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
    std::fprintf(stderr, "error: %s\n", e.what());
  } catch (...) {
    std::fputs("error: internal failure\n", stderr);
  }
  return 101;
}
