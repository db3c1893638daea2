// The files a command-line run works on: every file named and every file
// below every folder named, hidden names left out, sorted and without
// duplicates. Paths stay native (bytes, not text) so that a name which is not
// UTF-8 still reaches the file it names.
//
// Blocks on the file system (examines and lists only); nothing is reported:
// what cannot be read adds nothing.
#pragma once

#include <filesystem>
#include <vector>

namespace reelwright::cli {

// Compares component by component (root, then each name; repeated separators
// and inner "." components don't count), names by their bytes; a path that
// is a prefix of another sorts first.
[[nodiscard]] bool path_order_less(const std::filesystem::path& a, const std::filesystem::path& b);
[[nodiscard]] bool path_order_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// Every input in order, then one stable sort by path order, then the first
// of each run of equal paths.
[[nodiscard]] std::vector<std::filesystem::path> expand_cli_inputs(
    const std::vector<std::filesystem::path>& inputs);

// A file (links followed) is appended as given, hidden or not; a folder is
// walked in path order, its hidden entries left out. A folder that is already
// being walked above (a link leading back up) is not entered again.
void collect_input_files(const std::filesystem::path& path,
                         std::vector<std::filesystem::path>& files);

// The entries of an opened listing, in listing order, without the hidden
// ones: a name that is valid UTF-8 and begins with ".". Entries the listing
// reports as errors are skipped.
[[nodiscard]] std::vector<std::filesystem::path> list_visible_entries(
    std::filesystem::directory_iterator listing);

}  // namespace reelwright::cli
