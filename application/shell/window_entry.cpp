// The window module's one exported function, called by the executable in
// window mode (application/window_loader.h). Built once for the shipped
// program and once for the test build.
#include <cstdio>
#include <exception>

#include "application/shell/run_app.h"
#if REELWRIGHT_AUTOMATION
#include "application/shell/automation.h"
#endif

extern "C" __attribute__((visibility("default"))) int reelwright_window_main() noexcept {
  // No exception leaves the module: the executable's copy of the runtime
  // could not catch it.
  try {
#if REELWRIGHT_AUTOMATION
    // Test build: a WebDriver session drives it, with what the test hands in.
    reelwright::shell::run_app(reelwright::shell::automation_options());
#else
    reelwright::shell::run_app();
#endif
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Reelwright: %s\n", e.what());
  } catch (...) {
    std::fputs("error while running Reelwright: internal failure\n", stderr);
  }
  return 101;
}
