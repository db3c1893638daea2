// Handing work to the GTK main loop from any thread.
#pragma once

#include <functional>

namespace reelwright::shell {

// Runs `work` on the main thread, inside the main loop, as soon as it is idle.
// Any thread may call it; `work` is never run inline.
void post_to_main(std::function<void()> work);

}  // namespace reelwright::shell
