#include "core/platform/standard_output.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>

namespace reelwright::platform {

void write_standard_output(std::string_view text) noexcept {
  // A write to a pipe whose reader has gone raises SIGPIPE, which would end
  // the process; it is held back on this thread and discarded instead.
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  if (!text.empty()) (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
  std::clearerr(stdout);

  if (!was_pending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
}

}  // namespace reelwright::platform
