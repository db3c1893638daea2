// Mounts that only this test process and its children see. A process that
// enters a mount namespace of its own (unshare -m, a sandbox, another
// test's child in a pid namespace of its own) takes a copy of every mount
// it can see, and that copy keeps a file system alive after the test has
// unmounted it: a power-cut volume's shut-down file system lives on beside
// the one mounted again from the same image, and a FUSE server never hears
// its unmount. With mounts of its own, a test's unmount is the end of its
// file system whatever else runs on the machine.
#pragma once

namespace reelwright::testing {

// Moves this process into a mount namespace of its own (mounts from outside
// still show; its own show nowhere else), once; the processes it starts
// afterwards share it. Done only while the process has one thread (a
// namespace is a thread's, and every thread must see the test's mounts);
// false when it was not done (threads already running, no right to
// mount), and mounts stay visible to new namespaces, as before.
bool keep_mounts_to_this_process();

}  // namespace reelwright::testing
