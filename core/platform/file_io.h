// Whole-file reads and writes through a descriptor, and the seam the crash
// tests fail the program's file-system steps through.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/platform/file_ops.h"

namespace reelwright::platform {

// Writes all of `bytes`, going on after short writes and interruptions.
// Fails with the errno of the write that failed.
[[nodiscard]] OsStatus write_all(int fd, std::string_view bytes);
// The same at `offset` (pwrite): the descriptor's position stays.
[[nodiscard]] OsStatus write_all_at(int fd, std::string_view bytes, off_t offset);

// Flushes the file's data (and what is needed to read it back) to the disk.
// Fails with the errno of fdatasync.
[[nodiscard]] OsStatus sync_data(int fd);

// Flushes the folder's entries (a file made or renamed in it) to the disk.
// Fails with the errno of open or fsync.
[[nodiscard]] OsStatus sync_folder(const std::string& folder);

// One read of up to `buffer.size()` bytes into `buffer`, going on after
// interruptions: how many were read, 0 at the end.
[[nodiscard]] OsResult<std::size_t> read_some(int fd, std::string& buffer);

// Everything from the descriptor's position to its end. `size_hint` (the
// file's size when known) sizes the first read; a file that grows meanwhile
// is still read to its end. Fails with the errno of the read that failed.
[[nodiscard]] OsResult<std::string> read_all(int fd, std::size_t size_hint = 0);

// Each file-system step that changes the disk (a create, a write, a flush,
// a rename, a link, a removal) of the operations in this folder asks this
// first: 0 to go on, or the errno to fail the step with. Without a hook
// installed it answers 0 at the cost of one load.
[[nodiscard]] int file_step();

// The crash tests' hook: called for every step, it answers as file_step
// does, or ends the process there and then. Only the crash tests' own child
// program installs one; nothing of the shipped program calls this, and no
// argument, setting or environment variable reaches it. Call before any
// other thread runs.
using FileStepHook = int (*)();
void install_file_step_hook(FileStepHook hook);

}  // namespace reelwright::platform
