// A real ext4 file system on a loop device for one test, so that the test
// can cut its power: the file system is shut down without flushing its log
// (as a power cut leaves the disk), then unmounted and mounted again, which
// replays only what its journal had committed. Each mount has a loop device
// of its own, detached (its cache dropped) before the next one is set up: a
// device shared with the mount before would show what that one held in
// memory, which a power cut does not keep. The next mount waits until the
// file system before has ended, and the test's mounts are its process's
// own (own_mounts.h), so no other process's new mount namespace keeps a
// shut-down file system alive beside the one mounted again. Needs root,
// loop devices, mkfs.ext4 and mount; unavailable() says why otherwise.
// Unmounted, and its image removed, when the test ends.
#pragma once

#include <filesystem>
#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::testing {

class LoopVolume {
 public:
  LoopVolume();
  ~LoopVolume();
  LoopVolume(const LoopVolume&) = delete;
  LoopVolume& operator=(const LoopVolume&) = delete;

  // Empty once mounted; otherwise why the volume is not there, for GTEST_SKIP.
  const std::string& unavailable() const { return unavailable_; }
  // The mount point.
  const std::filesystem::path& path() const { return mount_; }

  // Unmounts (a file system that was shut down) and mounts it again. False,
  // with unavailable() saying why, when it did not come back.
  bool remount();
  // Puts everything written so far on the disk (syncfs, whose writes the
  // loop device completes into the image): what a power cut after it
  // keeps. False when the system refused.
  [[nodiscard]] bool sync() const;

 private:
  bool mount();
  bool attach();
  void detach();

  TempDir root_;
  std::string device_;
  int device_fd_ = -1;
  std::filesystem::path image_;
  std::filesystem::path mount_;
  std::string unavailable_;
  bool mounted_ = false;
};

}  // namespace reelwright::testing
