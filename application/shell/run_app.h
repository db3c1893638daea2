// Window-mode start-up.
#pragma once

#include "application/shell/window_shell.h"

namespace reelwright::shell {

// Builds the application context once, on a thread with an 8 MiB stack, and
// the async runtime every command call is handed, then opens the window and
// runs it until it is closed, when the process ends with code 0 (running
// tasks are abandoned). On a start-up failure writes
// one line to standard error and ends the process with code 101. Main thread.
void run_app();
// The same with options a test build sets.
void run_app(const ShellOptions& options);

}  // namespace reelwright::shell
