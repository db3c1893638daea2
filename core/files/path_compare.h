// Whether two path texts name the same path, component by component.
#pragma once

#include <string_view>

namespace reelwright::files {

// Repeated separators and "." components inside a path don't count; a
// leading "/" and a leading "." do; components must match byte for byte
// (letter case included). Pure text: the disk is not asked.
[[nodiscard]] bool same_path(std::string_view a, std::string_view b);

}  // namespace reelwright::files
