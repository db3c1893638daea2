// Replacing a file's whole content so that no reader and no crash ever sees a
// half-written file.
#pragma once

#include <string>
#include <string_view>

#include "core/common/result.h"

namespace reelwright::platform {

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it
// to disk, renames it over `path` and flushes the folder. An existing file
// keeps its permission bits; a symbolic link at `path` to a regular file is
// followed, so the file it names is the one replaced, while a link to anything
// else (a device, a FIFO, nothing) is itself replaced. A file the caller may not write is left
// alone ("Permission denied (os error 13)"). On failure `path` is untouched, the
// temporary file is gone and the error is the system's error text
// ("Is a directory (os error 21)"). Blocks on the disk.
// The temporary file, ".<name>.XXXXXXXX.tmp", is held under an flock while
// it is written.
[[nodiscard]] Status replace_file_atomically(const std::string& path, std::string_view bytes);

// Removes the temporary files that replace_file_atomically left beside
// `path` (links followed as it follows them) when killed: those no running
// process holds. Nothing is reported. Blocks on the disk.
void remove_abandoned_temporaries(const std::string& path);

}  // namespace reelwright::platform
