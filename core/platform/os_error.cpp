#include "core/platform/os_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace reelwright::platform {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string message = text ? text : "Unknown error";
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\t'))
    message.pop_back();
  return fmt::format("{} (os error {})", message, code);
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace reelwright::platform
