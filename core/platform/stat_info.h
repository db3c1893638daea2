// struct stat in the layer's terms, for the layer's own implementation only.
// The types are only named here, so that file_handle.cpp and
// file_identity.cpp, which define these, include nothing that stands above
// them.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "core/platform/os_error.h"

namespace reelwright::platform {

class FileHandle;
struct FileId;
struct FileInfo;

[[nodiscard]] FileId id_of(const struct stat& st);

// Whether two looks saw the same file (its volume and its number there).
[[nodiscard]] inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[nodiscard]] FileInfo info_of(const struct stat& st);

// open_regular_file, leaving in `st` the metadata its check read, for a
// caller that needs more of it than FileInfo holds (mode bits, times).
[[nodiscard]] OsResult<FileHandle> open_regular_file(std::string_view path, struct stat& st);

}  // namespace reelwright::platform
