// Real second processes for tests: a forked child running a piece of the
// test, as another process of the program would.
#pragma once

#include <sys/types.h>

#include <functional>

namespace reelwright::testing {

// Forks; the child runs `body` and exits with its value, never returning
// into the test. Returns the child's pid (-1 when fork fails).
pid_t start_child(const std::function<int()>& body);

// Waits for `pid`: its exit code, or 128 + the signal that ended it.
int wait_child(pid_t pid);

// A process id that no process has and none is given while the test runs:
// the system's own limit (ids are given below it). A reaped child's id is
// not one: where processes come and go fast (a loaded machine, the crash
// sweeps beside) ids wrap around, at 32,768 by default, within a minute or
// two, and the child's is given again under the test's feet.
pid_t gone_process_id();

// Starts a child as start_child does that kills itself (SIGKILL) at the
// first file-system step that changes the disk at which `stop()` holds,
// before taking it: stopped at a point of its own progress, however a loaded
// machine schedules it and the test. `stop` runs in the child.
pid_t start_child_killed_when(const std::function<int()>& body, std::function<bool()> stop);

// In a child: when running as root, becomes the account "nobody" (uid and
// gid 65534), so that file permissions bite as for an ordinary user. False
// when that fails.
bool drop_root();

// Gives `path` to the account drop_root becomes, when running as root, so a
// child that dropped root owns it (the program keeps its stores only in a
// folder of the user's own). False when that fails.
bool give_to_dropped_account(const char* path);

}  // namespace reelwright::testing
