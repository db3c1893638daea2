#include "core/platform/standard_output.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>

#include "core/platform/file_io.h"

namespace reelwright::platform {

void TextOutput::write(std::string_view text) const noexcept {
  // A write to a pipe whose reader has gone raises SIGPIPE, which would end
  // the process; it is held back on this thread and discarded instead.
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  // What the C streams (and the C++ streams through them) hold goes first,
  // so lines keep the order they were written in.
  std::FILE* const c_stream = stream_ == Stream::output  ? stdout
                              : stream_ == Stream::error ? stderr
                                                         : nullptr;
  if (c_stream != nullptr) {
    (void)std::fflush(c_stream);
    std::clearerr(c_stream);
  }
  const int fd = c_stream != nullptr ? ::fileno(c_stream) : native_of(*file_);
  // A stream that takes nothing more has nowhere to write: the rest is dropped.
  if (fd >= 0) (void)write_all_native(fd, text);

  if (!was_pending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
}

void keep_running_when_readers_leave() noexcept { (void)::signal(SIGPIPE, SIG_IGN); }

void write_standard_output(std::string_view text) noexcept {
  TextOutput::standard_output().write(text);
}

}  // namespace reelwright::platform
