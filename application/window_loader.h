// Window mode from its module. The window (GTK, WebKitGTK and the page) is
// built as a shared module beside the executable, so that a command-line
// run loads none of its libraries.
#pragma once

#include <string_view>

namespace reelwright {

// Loads `module_name` from the folder of the running executable (links
// resolved), or else from ../lib/reelwright/ relative to that folder, as an
// installed tree keeps it (never from the current folder or a search path),
// and runs window mode from it; answers the exit code (0 when the window's
// loop hands back control). When the module cannot be found or loaded,
// writes "error while running Reelwright: " with the reason to standard
// error and answers 101. Main thread.
[[nodiscard]] int run_window_module(std::string_view module_name);

}  // namespace reelwright
