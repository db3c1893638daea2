// Folder creation with the missing folders above it.
#pragma once

#include <string>

#include "core/common/result.h"

namespace reelwright::platform {

// Creates `path` and every missing folder above it; a folder that already
// exists (links followed) is no error, and "" is nothing to do. Fails with the
// system's error text of the first creation that failed, e.g. "File exists
// (os error 17)" when a file stands in the folder's place.
[[nodiscard]] Status create_folders(const std::string& path);

}  // namespace reelwright::platform
