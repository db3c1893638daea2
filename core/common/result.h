// Failures as values: the English message a caller shows or passes up.
#pragma once

#include <expected>
#include <string>

namespace reelwright {

template <typename T>
using Result = std::expected<T, std::string>;

// For operations that yield nothing but may fail.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace reelwright
