// The desktop window: one GTK window holding the web view that shows the
// embedded page, the script bridge to the command handler, drag-and-drop
// reports and the native dialogs.
#pragma once

#include <optional>
#include <string>

#include "application/config/app_config.h"
#include "core/common/result.h"

namespace reelwright::shell {

struct ShellOptions {
  // Lets a WebDriver session drive the window (test builds only).
  bool allow_automation = false;
  // The configuration folder handed to every command; none: the per-user one.
  std::optional<std::string> config_dir;
};

// Opens the window the context describes and runs the main loop until the
// window is closed. Fails, before showing anything, when the display or the
// web view cannot be set up. Main thread only; `context` must outlive it.
[[nodiscard]] Status run_window(const config::AppContext& context, const ShellOptions& options);

}  // namespace reelwright::shell
