#include "tests/host/own_mounts.h"

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>

namespace reelwright::testing {
namespace {

bool one_thread() {
  std::error_code ec;
  auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
  if (ec) return false;
  int threads = 0;
  for (; it != std::filesystem::end(it) && threads < 2; it.increment(ec)) ++threads;
  return !ec && threads == 1;
}

}  // namespace

bool keep_mounts_to_this_process() {
  // Decided once: a second namespace would hide the first one's mounts.
  static const bool kept = [] {
    if (!one_thread() || ::unshare(CLONE_NEWNS) != 0) return false;
    // A slave of the tree it came from: what is mounted outside still shows
    // here, nothing mounted here goes back out.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0;
  }();
  return kept;
}

}  // namespace reelwright::testing
