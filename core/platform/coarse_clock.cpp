#include "core/platform/coarse_clock.h"

#include <ctime>

namespace reelwright::platform {

std::chrono::steady_clock::time_point coarse_steady_now() noexcept {
  // steady_clock is CLOCK_MONOTONIC here, so the coarse one's readings are
  // on the same scale.
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                               std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace reelwright::platform
