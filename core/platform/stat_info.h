// struct stat in the layer's terms, for the layer's own implementation only.
#pragma once

#include <sys/stat.h>

#include "core/platform/file_identity.h"

namespace reelwright::platform {

[[nodiscard]] inline FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

[[nodiscard]] FileInfo info_of(const struct stat& st);

}  // namespace reelwright::platform
