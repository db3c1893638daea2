// A path's text as the system takes it, NUL-terminated, for the layer's own
// implementation only: on the stack for the usual lengths, so a walk over
// thousands of files pays no allocation per call.
#pragma once

#include <cstring>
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

}  // namespace reelwright::platform
