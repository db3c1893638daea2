// Writing to the process's standard output from anywhere, without failing.
#pragma once

#include <string_view>

namespace reelwright::platform {

// Writes `text` to standard output and flushes it, after whatever the C and
// C++ streams have buffered. A closed, missing or broken standard output is
// ignored: no error, and no SIGPIPE ending the process. Any thread.
void write_standard_output(std::string_view text) noexcept;

}  // namespace reelwright::platform
