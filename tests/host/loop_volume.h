// A real ext4 file system on a loop device for one test, so that the test
// can cut its power: the file system is shut down without flushing its log
// (as a power cut leaves the disk), then unmounted and mounted again, which
// replays only what its journal had committed. Needs root, loop devices,
// mkfs.ext4 and mount; unavailable() says why otherwise. Unmounted, and its
// image removed, when the test ends.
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
  // Puts everything written so far on the disk (syncfs).
  void sync() const;

 private:
  bool mount();

  TempDir root_;
  std::filesystem::path image_;
  std::filesystem::path mount_;
  std::string unavailable_;
  bool mounted_ = false;
};

}  // namespace reelwright::testing
