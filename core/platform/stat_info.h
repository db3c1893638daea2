// struct stat in the layer's terms, for the layer's own implementation only.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"

namespace reelwright::platform {

[[nodiscard]] inline FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

[[nodiscard]] FileInfo info_of(const struct stat& st);

// open_regular_file, leaving in `st` the metadata its check read, for a
// caller that needs more of it than FileInfo holds (mode bits, times).
[[nodiscard]] OsResult<FileHandle> open_regular_file(std::string_view path, struct stat& st);

}  // namespace reelwright::platform
