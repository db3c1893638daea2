// The files a command-line run works on: every file named and every file
// below every folder named, hidden names left out, sorted and without
// duplicates. Paths are native byte strings (not text) so that a name which
// is not UTF-8 still reaches the file it names.
//
// Blocks on the file system (examines and lists only); nothing is reported:
// what cannot be read adds nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::files {

// Compares component by component (root, then each name; repeated separators
// and inner "." components don't count), names by their bytes; a path that
// is a prefix of another sorts first.
[[nodiscard]] bool path_order_less(std::string_view a, std::string_view b);
[[nodiscard]] bool path_order_equal(std::string_view a, std::string_view b);

// A run's files: their paths end to end in one text, each a view into it,
// so that a folder of 100,000 files makes one text rather than a string
// each. Paths are native byte strings.
class CliFiles {
 public:
  CliFiles() = default;
  // The paths given, in their order.
  explicit CliFiles(std::span<const std::string> paths);

  [[nodiscard]] std::size_t size() const { return ends_.size(); }
  [[nodiscard]] bool empty() const { return ends_.empty(); }
  // The k-th path (k < size()), valid while the list lives and is not added to.
  [[nodiscard]] std::string_view operator[](std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(begin, ends_[k] - begin);
  }
  // Copies of every path, in order.
  [[nodiscard]] std::vector<std::string> paths() const;

  // Adds `path`, or `folder` (ending in a separator, or empty) joined with `name`.
  void add(std::string_view path) { add(std::string_view(), path); }
  void add(std::string_view folder, std::string_view name);
  // Room for `count` more paths of `bytes` in all.
  void reserve(std::size_t count, std::size_t bytes);

 private:
  std::string text_;
  std::vector<std::size_t> ends_;  // of each path in text_
};

// Every input in order, then one stable sort by path order, then the first
// of each run of equal paths. A file input (links followed) is taken as
// given, hidden or not; a folder is walked in path order, its hidden entries
// left out, and a folder already being walked above (a link leading back up)
// is not entered again.
[[nodiscard]] CliFiles expand_cli_inputs(const std::vector<std::string>& inputs);

}  // namespace reelwright::files
