// Path texts: file name, parent, stem and extension by one set of rules, and
// paths turned into UTF-8 text.
//
// The rules (std::filesystem's differ: it gives an empty file name for "a/b/"
// and counts ".." as a name):
//   - a path is split into components at every "/"; repeated and trailing
//     separators are ignored;
//   - "." components are skipped, except a "." that begins a relative path;
//   - ".." is a component but never a file name;
//   - a file name splits into stem and extension at its last "."; a name whose
//     only "." is its first character (".bashrc") has no extension, and a name
//     ending in "." has an empty one.
// All functions work on the path's bytes, which need not be valid UTF-8, and
// return views into the argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/common/unicode.h"
#include "core/platform/path_nul.h"  // has_nul

namespace reelwright::platform {

// The UTF-8 check and the U+FFFD reading of bytes are the shared ones.
using unicode::is_valid_utf8;
using unicode::utf8_lossy;

// Paths travel to the page and back as text, so a name holding bytes that
// are not UTF-8 comes back with U+FFFD in their place and may name another
// file, or none. For a path text holding U+FFFD whose folder holds such a
// name, one that reads as this text but is spelled otherwise on disk, the
// reason not to act on it, naming the path: it "cannot be reached" when no
// file has the text's own spelling, and "could mean more than one file"
// when one does. None otherwise (no U+FFFD, or nothing on disk reads alike).
// Blocks on the disk: one folder listing per component holding U+FFFD.
[[nodiscard]] std::optional<std::string> lossy_path_problem(std::string_view path);

// The last component when it is a name; none for "", "/", "." or a path
// ending in "..". "a/b/" and "a/b/." give "b".
[[nodiscard]] std::optional<std::string_view> path_file_name(std::string_view path);

// The path without its last component, trailing separators removed; none
// when there is no component to remove ("" or "/"). "a" gives "", "/a" gives
// "/", "a//b/" gives "a".
[[nodiscard]] std::optional<std::string_view> path_parent(std::string_view path);

// Stem and extension of the path's file name; none when it has no file name
// (and the extension also when the name has no extension).
[[nodiscard]] std::optional<std::string_view> path_stem(std::string_view path);
[[nodiscard]] std::optional<std::string_view> path_extension(std::string_view path);

// A bare file name split at its last ".", by the rules above.
struct FileNameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
[[nodiscard]] FileNameParts split_file_name(std::string_view name);

// The components of a path by the rules above, one at a time, without
// allocating: "/" first for a rooted path, a "." only where it begins a
// relative path, then each name (".." included); repeated separators and
// any other "." are skipped. "/a//./b/" gives "/", "a", "b"; "./a" gives
// ".", "a".
class PathComponents {
 public:
  explicit PathComponents(std::string_view path) : path_(path) {}
  // The components of `rest`, the text that follows a separator in a longer
  // path: the components before it were read already, so it has no root and
  // no leading "." of its own.
  [[nodiscard]] static PathComponents after_separator(std::string_view rest) {
    PathComponents parts(rest);
    parts.first_ = false;
    return parts;
  }

  // The next component; false at the end.
  bool next(std::string_view& out);

 private:
  std::string_view path_;
  std::size_t at_ = 0;
  bool first_ = true;
};

// `folder` + "/" + `name`, the separator left out when `folder` is empty or
// already ends in "/". `name` is appended as it is, even when it begins with
// "/" (it never replaces the folder).
[[nodiscard]] std::string path_join(std::string_view folder, std::string_view name);

}  // namespace reelwright::platform
