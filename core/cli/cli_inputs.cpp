#include "core/cli/cli_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/platform/path_text.h"

namespace reelwright::cli {
namespace {

namespace fs = std::filesystem;

// Walks the components of a native path: "/" for a root, then each name. A
// "." counts only where it begins a relative path.
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {}

  // False at the end.
  bool next(std::string_view& out) {
    if (first_ && !path_.empty() && path_[0] == '/') {
      first_ = false;
      out = "/";
      at_ = 1;
      return true;
    }
    while (at_ < path_.size()) {
      while (at_ < path_.size() && path_[at_] == '/') ++at_;
      if (at_ >= path_.size()) break;
      std::size_t end = path_.find('/', at_);
      if (end == std::string_view::npos) end = path_.size();
      const std::string_view name = path_.substr(at_, end - at_);
      at_ = end;
      const bool leading = first_;
      first_ = false;
      if (name == "." && !leading) continue;
      out = name;
      return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t at_ = 0;
  bool first_ = true;
};

int compare_paths(std::string_view a, std::string_view b) {
  Components ca(a), cb(b);
  std::string_view x, y;
  while (true) {
    const bool has_a = ca.next(x);
    const bool has_b = cb.next(y);
    if (!has_a || !has_b) return has_a == has_b ? 0 : (has_a ? 1 : -1);
    // string_view compares as unsigned bytes, so "Z" sorts before "a".
    if (const int c = x.compare(y); c != 0) return c;
  }
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

enum class Kind { File, Folder, Other };

Kind kind_of(const fs::path& path, FolderId& id) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Kind::Other;
  if (S_ISDIR(info.st_mode)) {
    id = {info.st_dev, info.st_ino};
    return Kind::Folder;
  }
  // Whatever is not a folder counts as a file, as the inputs' rule says.
  return Kind::File;
}

bool is_hidden(std::string_view name) {
  return !name.empty() && name[0] == '.' && platform::is_valid_utf8(name);
}

void collect(const fs::path& path, std::vector<fs::path>& files, std::vector<FolderId>& walking) {
  FolderId id{};
  switch (kind_of(path, id)) {
    case Kind::File:
      files.push_back(path);
      return;
    case Kind::Other:
      return;
    case Kind::Folder:
      break;
  }
  // Links can lead back to a folder being walked; entering it again would
  // never end.
  if (std::find(walking.begin(), walking.end(), id) != walking.end()) return;
  std::error_code ec;
  fs::directory_iterator listing(path, ec);
  if (ec) return;
  std::vector<fs::path> entries = list_visible_entries(std::move(listing));
  std::sort(entries.begin(), entries.end(), path_order_less);
  walking.push_back(id);
  for (const fs::path& entry : entries) collect(entry, files, walking);
  walking.pop_back();
}

}  // namespace

bool path_order_less(const fs::path& a, const fs::path& b) {
  return compare_paths(a.native(), b.native()) < 0;
}

bool path_order_equal(const fs::path& a, const fs::path& b) {
  return compare_paths(a.native(), b.native()) == 0;
}

std::vector<fs::path> list_visible_entries(fs::directory_iterator listing) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = std::move(listing); it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& entry = it->path();
    if (is_hidden(entry.filename().native())) continue;
    out.push_back(entry);
  }
  return out;
}

void collect_input_files(const fs::path& path, std::vector<fs::path>& files) {
  std::vector<FolderId> walking;
  collect(path, files, walking);
}

std::vector<fs::path> expand_cli_inputs(const std::vector<fs::path>& inputs) {
  std::vector<fs::path> files;
  std::vector<FolderId> walking;
  for (const fs::path& input : inputs) collect(input, files, walking);
  std::stable_sort(files.begin(), files.end(), path_order_less);
  files.erase(std::unique(files.begin(), files.end(), path_order_equal), files.end());
  return files;
}

}  // namespace reelwright::cli
