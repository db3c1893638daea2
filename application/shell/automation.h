// The test build's start-up: the one place that reads what an end-to-end test
// hands the program through its environment.
#pragma once

#include "application/shell/window_shell.h"

namespace reelwright::shell {

// Automation allowed, the test command added, and the handle every command
// gets built from REELWRIGHT_TEST_CONFIG_DIR, the four REELWRIGHT_TEST_*_URL
// service bases, REELWRIGHT_TEST_DIALOGS / REELWRIGHT_TEST_DIALOG_LOG
// (scripted dialogs when either is set) and REELWRIGHT_TEST_SHORT_JOBS.
// Unset or empty variables keep the defaults.
[[nodiscard]] ShellOptions automation_options();

}  // namespace reelwright::shell
