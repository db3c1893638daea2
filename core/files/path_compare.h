// Whether two path texts name the same path, component by component, and
// whether two paths on disk are one directory entry.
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

// What two paths are to each other on disk. Each path's own entry counts:
// a link is not the file it points to.
enum class EntryMatch {
  Distinct,   // two files, or either path can't be examined
  SameEntry,  // one entry spelled two ways (letter case, on a volume that ignores it)
  OtherName,  // two names of one file (hard links)
};

// Blocks on the file system: two metadata reads, and a folder listing only
// when the file has several names.
[[nodiscard]] EntryMatch match_entries(std::string_view a, std::string_view b);

}  // namespace reelwright::files
