// The default window icon: the application icon at 16 x 16 pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace reelwright::config {

// 1,024 bytes of uncompressed RGBA, four bytes a pixel, rows from the top.
std::span<const std::uint8_t, 1024> window_icon_rgba();

}  // namespace reelwright::config
