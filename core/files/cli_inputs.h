// The files a command-line run works on: every file named and every file
// below every folder named, hidden names left out, sorted and without
// duplicates. Paths are native byte strings (not text) so that a name which
// is not UTF-8 still reaches the file it names.
//
// Blocks on the file system (examines and lists only); nothing is reported:
// what cannot be read adds nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reelwright::files {

// Compares component by component (root, then each name; repeated separators
// and inner "." components don't count), names by their bytes; a path that
// is a prefix of another sorts first.
[[nodiscard]] bool path_order_less(std::string_view a, std::string_view b);
[[nodiscard]] bool path_order_equal(std::string_view a, std::string_view b);

// Every input in order, then one stable sort by path order, then the first
// of each run of equal paths. A file input (links followed) is taken as
// given, hidden or not; a folder is walked in path order, its hidden entries
// left out, and a folder already being walked above (a link leading back up)
// is not entered again.
[[nodiscard]] std::vector<std::string> expand_cli_inputs(const std::vector<std::string>& inputs);

}  // namespace reelwright::files
