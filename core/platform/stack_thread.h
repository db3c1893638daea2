// Running one piece of work on a thread with a stack of a chosen size, where
// the default stack would be too small for it.
#pragma once

#include <cstddef>
#include <functional>

#include "core/common/result.h"

namespace reelwright::platform {

// Runs `work` on a new thread whose stack is `stack_bytes` long and waits for
// it to finish. Fails, without running `work`, with the system's error text
// when the thread cannot be created. Any thread may call it.
[[nodiscard]] Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace reelwright::platform
