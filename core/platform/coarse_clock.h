// The monotonic clock as of the system's last tick.
#pragma once

#include <chrono>

namespace reelwright::platform {

// steady_clock's time, a few milliseconds coarse, at a fraction of the
// precise clock's cost: for a wait that is checked for every line of a run.
// The precise clock where the system has no coarse one. Any thread.
[[nodiscard]] std::chrono::steady_clock::time_point coarse_steady_now() noexcept;

}  // namespace reelwright::platform
