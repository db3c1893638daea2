// A real FUSE volume for one test that refuses what some network and FUSE
// volumes refuse: renames with flags (no RENAME_NOREPLACE), hard links and
// unnamed temporary files, and, when asked, file locks. Files put in `path()` land in a temporary
// backing folder. Unmounted, and the folder removed, when the test ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::testing {

// Whether flock works on the volume (kept by the kernel) or fails with
// ENOLCK, as on an NFS mount without its lock service.
enum class VolumeLocks { Kept, Refused };

class RefusingVolume {
 public:
  explicit RefusingVolume(VolumeLocks locks = VolumeLocks::Kept);
  ~RefusingVolume();
  RefusingVolume(const RefusingVolume&) = delete;
  RefusingVolume& operator=(const RefusingVolume&) = delete;

  // Empty once mounted; otherwise why the volume is not there (no /dev/fuse,
  // a build without libfuse3, a mount the system refused), for GTEST_SKIP.
  const std::string& unavailable() const { return unavailable_; }
  // The mount point.
  const std::filesystem::path& path() const { return mount_; }

 private:
  TempDir root_;
  std::filesystem::path mount_;
  std::string unavailable_;
  pid_t server_ = -1;
};

}  // namespace reelwright::testing

// Skips the current test with the reason when `volume` could not be mounted.
#define SKIP_WITHOUT_VOLUME(volume)                                              \
  do {                                                                           \
    if (!(volume).unavailable().empty()) GTEST_SKIP() << (volume).unavailable(); \
  } while (0)
