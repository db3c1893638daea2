// A path's text as the system takes it, NUL-terminated, and its folder and
// last component as the system reads them, for the layer's own
// implementation only. The text is on the stack for the usual lengths, so a
// walk over thousands of files pays no allocation per call.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace reelwright::platform {

class CPath {
 public:
  // An empty text stays empty: callers that mean "." say so.
  explicit CPath(std::string_view text) {
    if (text.size() < sizeof small_) {
      std::memcpy(small_, text.data(), text.size());
      small_[text.size()] = '\0';
      text_ = small_;
    } else {
      large_.assign(text);
      text_ = large_.c_str();
    }
  }
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  [[nodiscard]] const char* c_str() const { return text_; }

 private:
  char small_[512];
  std::string large_;
  const char* text_;
};

// The folder holding `path` as the system reads the path: the text before
// its last component, a trailing separator counting as an empty last one
// ("a/b/" gives "a/b", "/a" gives "/"); "." for a bare name.
[[nodiscard]] inline std::string folder_holding(std::string_view path) {
  const std::filesystem::path at(path);
  return at.has_parent_path() ? at.parent_path().native() : std::string(".");
}

// The last component as the system reads the path ("" after a trailing
// separator).
[[nodiscard]] inline std::string system_file_name(std::string_view path) {
  return std::filesystem::path(path).filename().native();
}

}  // namespace reelwright::platform
