// A real FUSE volume for one test that refuses what some network and FUSE
// volumes refuse: renames with flags (no RENAME_NOREPLACE) and unnamed
// temporary files always; hard links unless asked for; and, when asked,
// symbolic links and file locks. Files put in `path()` land in a temporary
// backing folder. Unmounted, and the folder removed, when the test ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::testing {

// Whether flock works on the volume (kept by the kernel), fails with
// ENOLCK, as on an NFS mount without its lock service, or succeeds for
// everyone without excluding anyone, as some FUSE daemons do.
enum class VolumeLocks { Kept, Refused, Shared };

// What the volume offers beside plain renames and exclusive creates.
struct VolumeOffers {
  VolumeLocks locks = VolumeLocks::Kept;
  bool hard_links = false;
  bool symlinks = true;
};

class RefusingVolume {
 public:
  explicit RefusingVolume(VolumeLocks locks = VolumeLocks::Kept)
      : RefusingVolume(VolumeOffers{locks}) {}
  explicit RefusingVolume(VolumeOffers offers);
  ~RefusingVolume();
  RefusingVolume(const RefusingVolume&) = delete;
  RefusingVolume& operator=(const RefusingVolume&) = delete;

  // Empty once mounted; otherwise why the volume is not there (no /dev/fuse,
  // a build without libfuse3, a mount the system refused), for GTEST_SKIP.
  const std::string& unavailable() const { return unavailable_; }
  // The mount point.
  const std::filesystem::path& path() const { return mount_; }

  // Waits until no file unlinked while open is left under the server's own
  // hidden name (".fuse_hidden…"): it keeps one there until the release of
  // its last descriptor, which the kernel sends after close() has returned,
  // so a listing made right after may still show it.
  void wait_for_releases() const;

  // Unmounts and mounts the same backing folder again, as a re-plug or a
  // reboot does: the volume comes back under another device number. False
  // (and unavailable() says why) when it did not come back.
  bool remount();

 private:
  void mount();
  void unmount_and_reap();

  TempDir root_;
  VolumeOffers offers_;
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
