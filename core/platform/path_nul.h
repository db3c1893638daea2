// The check every call that hands a path to the system makes first, on its
// own so that the layer's lowest files need nothing else of path_text.h
// (which hands it on to everyone else).
#pragma once

#include <string_view>

namespace reelwright::platform {

// Whether `path` holds a NUL. The system reads a path only up to its first
// NUL, so such a path would reach another file: every call that hands a path
// to the system refuses it with EINVAL instead.
[[nodiscard]] inline bool has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

}  // namespace reelwright::platform
