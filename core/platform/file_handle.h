// An open file, and the one way the program opens one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/platform/os_error.h"

namespace reelwright::platform {

// An open file, closed when it goes out of scope. Move-only.
class FileHandle {
 public:
  // The system's own handle: a descriptor here.
  using Native = int;

  FileHandle() noexcept = default;  // holds nothing
  ~FileHandle() { reset(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      reset();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }

  [[nodiscard]] bool valid() const noexcept { return native_ >= 0; }
  // A second handle on the same open file (its position and locks shared).
  [[nodiscard]] OsResult<FileHandle> duplicate() const;
  // Closes now, so that a write error reported only at close (a full disk,
  // a network share) is seen by the caller. Holds nothing afterwards.
  [[nodiscard]] OsStatus close_checked();

 private:
  // The layer's own implementation reaches the system's handle through
  // NativeHandle (below); nothing else sees it.
  friend struct NativeHandle;
  explicit FileHandle(Native native) noexcept : native_(native) {}

  static constexpr Native kNone = -1;
  void reset() noexcept;

  Native native_ = kNone;
};

// The system's own handle inside a FileHandle, for the layer's own
// implementation (and its tests) only: the portability check refuses these
// names anywhere else, so a caller never holds what a second implementation
// would hold differently.
struct NativeHandle {
  [[nodiscard]] static FileHandle::Native of(const FileHandle& file) noexcept {
    return file.native_;
  }
  [[nodiscard]] static FileHandle adopt(FileHandle::Native native) noexcept {
    return FileHandle(native);
  }
};

// The handle `file` holds (an invalid one when it holds nothing).
[[nodiscard]] inline FileHandle::Native native_of(const FileHandle& file) noexcept {
  return NativeHandle::of(file);
}

// A FileHandle that takes over `native` (an invalid one holds nothing).
[[nodiscard]] inline FileHandle adopt_native(FileHandle::Native native) noexcept {
  return NativeHandle::adopt(native);
}

enum class Access : std::uint8_t { read, write, read_write, append };

enum class Create : std::uint8_t {
  open_existing,       // fails with not_found when nothing is there
  create_new,          // fails with exists when anything is there, a link included
  create_or_truncate,  // emptied when it exists
  open_or_create,
};

struct OpenOptions {
  Access access = Access::read;
  Create create = Create::open_existing;
  // false: a link at the path itself fails with loop instead of being followed.
  bool follow_links = true;
  // Never blocks on what is not a regular file (a pipe with no writer, a
  // device): a folder fails with is_a_directory, anything else with
  // not_regular_file.
  bool regular_only = false;
  // Opening never waits (a pipe with no reader fails at once); reads and
  // writes afterwards wait as usual.
  bool open_without_waiting = false;
  // A file created here can be read by its user only; otherwise by anyone,
  // as the user's defaults allow.
  bool private_to_user = false;
  // The file is read from start to end: the system may read further ahead.
  bool sequential = false;
};

// Opens (or creates, as `options` says) the file at `path` (UTF-8 text).
// Fails with the system's error; a path holding a NUL with invalid_name.
[[nodiscard]] OsResult<FileHandle> open_file(std::string_view path, const OpenOptions& options);

// Opens a regular file for reading, links followed, without ever blocking:
// open_file with regular_only.
[[nodiscard]] OsResult<FileHandle> open_regular_file(std::string_view path);

// How many files this process may hold open at once; none when the system
// sets no limit or will not say.
[[nodiscard]] std::optional<std::size_t> max_open_files();

}  // namespace reelwright::platform
