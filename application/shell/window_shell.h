// The desktop window: one GTK window holding the web view that shows the
// embedded page, the script bridge to the command handler, drag-and-drop
// reports and the native dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "application/app_handle.h"
#include "application/commands/command_call.h"
#include "application/config/app_config.h"
#include "core/common/result.h"

namespace reelwright::shell {

// The window as the test build's own commands reach it.
class TestWindow {
 public:
  virtual ~TestWindow() = default;
  // Files dropped onto the middle of the view through the same drag steps as
  // a desktop drop; the page gets drag-enter, drag-over, drop and drag-leave.
  // `done` runs on the main thread once the page has run its listeners.
  virtual void drop(std::vector<std::string> paths, std::function<void(Status)> done) = 0;
  // A PNG of the page as the window shows it, taken by the web view itself.
  // `done` runs on the main thread with the PNG's bytes or the view's error.
  virtual void snapshot(std::function<void(Result<std::string>)> done) = 0;
};

// The test build's extra page commands: true when `name` is one of them (it
// then answers through `reply`). Runs on the main thread.
using TestCommands =
    std::function<bool(TestWindow& window, const std::string& name, const std::string& args_json,
                       const commands::Reply& reply)>;

struct ShellOptions {
  // Lets a WebDriver session drive the window (test builds only).
  bool allow_automation = false;
  // None in the shipped program.
  TestCommands test_commands = nullptr;
  // What every command call is handed (configuration folder, service bases,
  // runtime); with no dialogs of its own, the window's native ones.
  AppHandle app = {};
  // Jobs the runtime that run_app builds ends without a result (test builds
  // only; Runtime's `short_jobs`).
  std::vector<std::string> short_jobs = {};
};

// Opens the window the context describes and runs the main loop until the
// window is closed or the process is asked to end (SIGTERM, SIGINT); the
// window is gone when this returns. Fails, before showing anything, when the display or the
// web view cannot be set up. Main thread only; `context` must outlive it.
[[nodiscard]] Status run_window(const config::AppContext& context, const ShellOptions& options);

}  // namespace reelwright::shell
