/*
 * Forks children to run a function and turns their end into one number for the parent. Both
 * starters share one fork path, and wait_child reaps what they start. The account helpers use one
 * id, so a path given away by root belongs to a child that dropped to it.
 */
#include "tests/host/child_process.h"

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>

#include "core/platform/file_io.h"

namespace reelwright::testing {

pid_t start_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Stays 1 when the body throws, so an exception reads as a failure; _exit then skips the exit
  // handlers and stdio buffers copied from the parent.
  int code = 1;
  try {
    code = body();
  } catch (...) {
  }
  ::_exit(code);
}

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

pid_t gone_process_id() {
  long limit = 0;
  if (std::ifstream("/proc/sys/kernel/pid_max") >> limit && limit > 1 &&
      limit <= std::numeric_limits<pid_t>::max())
    return static_cast<pid_t>(limit);
  // No limit to read: a reaped child, good while ids do not wrap.
  const pid_t pid = start_child([] { return 0; });
  // Until it is reaped, the ended child still holds its id.
  wait_child(pid);
  return pid;
}

namespace {
// The child's own: set after the fork, before its body runs.
std::function<bool()> g_stop;

int stop_at_step() {
  if (g_stop && g_stop()) ::kill(::getpid(), SIGKILL);
  return 0;
}
}  // namespace

pid_t start_child_killed_when(const std::function<int()>& body, std::function<bool()> stop) {
  return start_child([&] {
    // Set before the hook is installed, so the hook's first call finds the condition; the parent's
    // copy stays untouched.
    g_stop = std::move(stop);
    platform::install_file_step_hook(stop_at_step);
    return body();
  });
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

bool give_to_dropped_account(const char* path) {
  return ::geteuid() != 0 || ::chown(path, kNobody, kNobody) == 0;
}

bool drop_root() {
  if (::geteuid() != 0) return true;
  // The user id goes last: without root the process could no longer change its groups.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

}  // namespace reelwright::testing
