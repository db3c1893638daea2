// The files a command-line run works on: every file named and every file
// below every folder named, hidden names left out, sorted and without
// duplicates. Paths are native byte strings (not text) so that a name which
// is not UTF-8 still reaches the file it names.
//
// Blocks on the file system (examines and lists only); nothing is reported:
// what cannot be read adds nothing.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::cli {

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

// The visible entries of one folder's listing, in listing order: the names
// end to end in one buffer, so a large folder takes one allocation for its
// names rather than one per entry.
struct FolderListing {
  struct Entry {
    std::size_t offset;  // of the name in `names`
    std::uint32_t size;
    unsigned char type;  // a `DT_` value; `DT_UNKNOWN` when the listing gives none
  };
  std::string names;
  std::vector<Entry> entries;

  [[nodiscard]] std::string_view name(const Entry& entry) const {
    return std::string_view(names).substr(entry.offset, entry.size);
  }
};

// The entries of an opened listing without the hidden ones: a name that is
// valid UTF-8 and begins with ".". Reading stops at the first error the
// listing reports. Does not close `listing`.
[[nodiscard]] FolderListing list_visible_entries(DIR* listing);

}  // namespace reelwright::cli
