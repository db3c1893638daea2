#include "core/platform/path_text.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/platform/directory.h"

namespace reelwright::platform {
namespace {

struct Component {
  std::size_t begin;
  std::size_t end;
  // Where the path text ends once this component and its separator are gone.
  std::size_t rest;
};

bool has_root(std::string_view p) { return !p.empty() && p[0] == '/'; }

// Bytes before the first component that can be removed: the root, or a "."
// that begins a relative path.
std::size_t prefix_length(std::string_view p) {
  if (has_root(p)) return 1;
  if (!p.empty() && p[0] == '.' && (p.size() == 1 || p[1] == '/')) return 1;
  return 0;
}

// Where the last "/" in [start, end) is; npos when there is none. memrchr
// rather than a byte loop: every file of a run has its name found this way.
std::size_t last_slash(std::string_view p, std::size_t start, std::size_t end) {
  const void* at = ::memrchr(p.data() + start, '/', end - start);
  return at == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - p.data());
}

// The last name or ".." component after the prefix, skipping empty and "."
// components; none when only the prefix is left.
std::optional<Component> last_component(std::string_view p, std::size_t end) {
  const std::size_t start = prefix_length(p);
  while (end > start) {
    const std::size_t slash = last_slash(p, start, end);
    const bool sep = slash != std::string_view::npos;
    const std::size_t begin = sep ? slash + 1 : start;
    const std::string_view seg = p.substr(begin, end - begin);
    const std::size_t rest = sep ? slash : start;
    if (!seg.empty() && seg != ".") return Component{begin, end, rest};
    end = rest;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
  const auto comp = last_component(path, path.size());
  if (!comp) return std::nullopt;
  const std::string_view name = path.substr(comp->begin, comp->end - comp->begin);
  if (name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> path_parent(std::string_view path) {
  const std::size_t start = prefix_length(path);
  std::size_t end;
  if (const auto comp = last_component(path, path.size())) {
    end = comp->rest;
  } else if (!has_root(path) && start == 1) {
    return path.substr(0, 0);  // "." alone: its parent is the empty path
  } else {
    return std::nullopt;
  }
  // Trailing separators and "." components are not part of the parent.
  while (end > start) {
    const std::size_t slash = last_slash(path, start, end);
    const bool sep = slash != std::string_view::npos;
    const std::size_t begin = sep ? slash + 1 : start;
    const std::string_view seg = path.substr(begin, end - begin);
    if (!seg.empty() && seg != ".") break;
    end = sep ? slash : start;
  }
  return path.substr(0, end);
}

FileNameParts split_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<std::string_view> path_stem(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return split_file_name(*name).stem;
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return split_file_name(*name).extension;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Whether `folder` holds an entry spelled otherwise that reads as `name`.
bool has_lossy_twin(const std::string& folder, std::string_view name) {
  auto listing = FolderReader::open(folder, true);
  if (!listing) return false;
  for (;;) {
    const auto entry = listing->next();
    if (!entry || !*entry) return false;
    const std::string_view other = (*entry)->name;
    if (other != name && !is_valid_utf8(other) && utf8_lossy(other) == name) return true;
  }
}

}  // namespace

std::optional<std::string> lossy_path_problem(std::string_view path) {
  if (path.find(kReplacement) == std::string_view::npos) return std::nullopt;
  for (std::size_t begin = 0; begin < path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(begin, end - begin);
    if (name.find(kReplacement) != std::string_view::npos) {
      const std::string folder = begin == 0 ? std::string(".") : std::string(path.substr(0, begin));
      if (has_lossy_twin(folder, name)) {
        struct stat st {};
        if (::lstat(std::string(path).c_str(), &st) != 0)
          return std::string(path) +
                 " cannot be reached: its name on disk is not valid UTF-8 text, and the "
                 "U+FFFD shown stands for bytes that cannot be passed back; rename it in a "
                 "file manager first";
        return std::string(path) +
               " could mean more than one file: another name in its folder is not valid UTF-8 "
               "text and reads the same; rename that one in a file manager first";
      }
    }
    begin = end + 1;
  }
  return std::nullopt;
}

bool PathComponents::next(std::string_view& out) {
  if (first_ && has_root(path_)) {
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

std::string path_join(std::string_view folder, std::string_view name) {
  // Sized once: a plan's targets are thousands of these, each kept.
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace reelwright::platform
