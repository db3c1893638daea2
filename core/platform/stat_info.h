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

[[nodiscard]] FileInfo info_of(const struct stat& st);

// open_regular_file, leaving in `st` the metadata its check read, for a
// caller that needs more of it than FileInfo holds (mode bits, times).
[[nodiscard]] OsResult<FileHandle> open_regular_file(std::string_view path, struct stat& st);

}  // namespace reelwright::platform
