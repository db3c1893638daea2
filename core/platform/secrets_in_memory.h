// Keeping secrets (the stored credentials, the key that seals them) out of
// reach in memory: no other process of the same account may read the
// program's memory, no core file holds it, and a text that held a secret is
// wiped before its memory is given back.
#pragma once

#include <optional>
#include <string>

namespace reelwright::platform {

// Makes this process non-dumpable: no core file is written when it crashes,
// and no other process of the account (a debugger, /proc/<pid>/mem) may read
// or trace it; only an administrator still can. Processes it starts with a
// new program (WebKit's) are not affected. Call once, first thing in main.
void forbid_process_dumps();

// Zeroes the whole of `text`'s buffer, its spare capacity included, in a way
// the compiler may not drop, and leaves it empty.
void wipe_secret(std::string& text);
void wipe_secret(std::optional<std::string>& text);

}  // namespace reelwright::platform
