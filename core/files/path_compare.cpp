#include "core/files/path_compare.h"

#include <algorithm>
#include <cstddef>

namespace reelwright::files {

namespace {

// Walks the components of a path one at a time, without allocating.
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {
    if (!path_.empty() && path_.front() == '/') {
      rooted_ = true;
    } else if (path_ == "." || path_.starts_with("./")) {
      // A relative path that starts with "." keeps that component.
      leading_dot_ = true;
    }
  }

  bool rooted() const { return rooted_; }
  bool leading_dot() const { return leading_dot_; }

  // The next component that counts; false at the end.
  bool next(std::string_view& out) {
    while (at_ < path_.size()) {
      const std::size_t end = std::min(path_.find('/', at_), path_.size());
      const std::string_view part = path_.substr(at_, end - at_);
      at_ = end + 1;
      if (part.empty() || part == ".") continue;
      out = part;
      return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t at_ = 0;
  bool rooted_ = false;
  bool leading_dot_ = false;
};

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
  Components ca(a), cb(b);
  if (ca.rooted() != cb.rooted() || ca.leading_dot() != cb.leading_dot()) return false;
  for (;;) {
    std::string_view pa, pb;
    const bool more_a = ca.next(pa);
    const bool more_b = cb.next(pb);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (pa != pb) return false;
  }
}

std::string path_key(std::string_view path) {
  Components parts(path);
  // Components are never empty nor ".", so these prefixes can't be mistaken
  // for the start of a plain relative path.
  std::string key = parts.rooted() ? "/" : parts.leading_dot() ? "./" : "";
  key.reserve(path.size() + 1);
  std::string_view part;
  bool first = true;
  while (parts.next(part)) {
    if (!first) key += '/';
    key += part;
    first = false;
  }
  return key;
}

}  // namespace reelwright::files
