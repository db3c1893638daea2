// Reads and writes through an open file, and the seam the crash tests fail
// the program's file-system steps through. These are the program's only
// read and write loops: each goes on after short transfers and interruptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/file_handle.h"
#include "core/platform/os_error.h"

namespace reelwright::platform {

// Writes all of `bytes` at the file's position. Fails with the error of the
// write that failed.
[[nodiscard]] OsStatus write_all(const FileHandle& file, std::string_view bytes);
// The same at `offset`: the file's position stays.
[[nodiscard]] OsStatus write_all_at(const FileHandle& file, std::string_view bytes,
                                    std::uint64_t offset);

// write_all on a handle the program does not own (the standard streams),
// without asking the crash tests' seam: writing there changes no file of
// the user's. For the layer's own implementation only, as NativeHandle is.
[[nodiscard]] OsStatus write_all_native(FileHandle::Native native, std::string_view bytes);

// Makes the file `size` bytes long: cut, or extended with a hole.
[[nodiscard]] OsStatus set_size(const FileHandle& file, std::uint64_t size);

// Flushes the file's data (and what is needed to read it back) to the disk.
[[nodiscard]] OsStatus sync_data(const FileHandle& file);

// Flushes the folder's entries (a file made or renamed in it) to the disk;
// "" is the current folder.
[[nodiscard]] OsStatus sync_folder(std::string_view folder);

// One read of up to `buffer.size()` bytes at the file's position: how many
// were read, 0 at the end.
[[nodiscard]] OsResult<std::size_t> read_some(const FileHandle& file, std::span<std::byte> buffer);
// Reads at `offset` until `buffer` is full or the file ends: how many were
// read. The file's position stays.
[[nodiscard]] OsResult<std::size_t> read_at(const FileHandle& file, std::span<std::byte> buffer,
                                            std::uint64_t offset);

// Everything from the file's position to its end. `size_hint` (the file's
// size when known) sizes the first read; a file that grows meanwhile is
// still read to its end.
[[nodiscard]] OsResult<std::string> read_all(const FileHandle& file, std::size_t size_hint = 0);

// Each file-system step that changes the disk (a create, a write, a flush,
// a rename, a link, a removal) of the operations in this folder asks this
// first: 0 to go on, or the system's error number to fail the step with.
// Without a hook installed it answers 0 at the cost of one load.
[[nodiscard]] int file_step();

// The crash tests' hook: called for every step, it answers as file_step
// does, or ends the process there and then. Only test processes install one
// (the crash tests' child program, a test's forked child); nothing of the
// shipped program calls this, and no argument, setting or environment
// variable reaches it. Call before any other thread runs.
using FileStepHook = int (*)();
void install_file_step_hook(FileStepHook hook);

}  // namespace reelwright::platform
