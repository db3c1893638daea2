// The system's error text, in the one form every message of the program uses.
#pragma once

#include <string>

namespace reelwright::platform {

// The system's message for `code`, trailing white space removed, then
// " (os error N)", e.g. "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error_text(int code);

// os_error_text(errno), read at the call.
[[nodiscard]] std::string last_os_error_text();

}  // namespace reelwright::platform
