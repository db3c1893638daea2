// Whether two path texts name the same path, component by component.
#pragma once

#include <string>
#include <string_view>

namespace reelwright::files {

// Repeated separators and "." components inside a path don't count; a
// leading "/" and a leading "." do; components must match byte for byte
// (letter case included). Pure text: the disk is not asked.
[[nodiscard]] bool same_path(std::string_view a, std::string_view b);

// One spelling per path under that comparison: same_path(a, b) exactly when
// path_key(a) == path_key(b), so paths can be kept in a hash set.
[[nodiscard]] std::string path_key(std::string_view path);

}  // namespace reelwright::files
