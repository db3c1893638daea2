#include "tests/host/loop_volume.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace reelwright::testing {
namespace {

namespace fs = std::filesystem;

// Runs a system command to its end, its output kept out of the test's.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

LoopVolume::LoopVolume() : image_(root_.path() / "image.ext4"), mount_(root_.path() / "volume") {
  if (::geteuid() != 0) {
    unavailable_ = "power-cut tests need root to mount a loop device";
    return;
  }
  if (::access("/dev/loop-control", R_OK | W_OK) != 0) {
    unavailable_ = "no /dev/loop-control on this machine: power-cut tests skipped";
    return;
  }
  fs::create_directories(mount_);
  {
    const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, 64 << 20) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized) {
      unavailable_ = "couldn't make the image file for a loop device";
      return;
    }
  }
  if (!run({"mkfs.ext4", "-q", "-F", image_.string()})) {
    unavailable_ = "mkfs.ext4 failed or is missing (e2fsprogs): power-cut tests skipped";
    return;
  }
  mount();
}

bool LoopVolume::mount() {
  if (!run({"mount", "-o", "loop", image_.string(), mount_.string()})) {
    unavailable_ = "the system refused to mount a loop device: power-cut tests skipped";
    return false;
  }
  mounted_ = true;
  return true;
}

bool LoopVolume::remount() {
  if (mounted_ && ::umount2(mount_.c_str(), 0) != 0) {
    unavailable_ = std::string("couldn't unmount the loop volume: ") + std::strerror(errno);
    return false;
  }
  mounted_ = false;
  return mount();
}

void LoopVolume::sync() const {
  const int fd = ::open(mount_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::syncfs(fd);
  ::close(fd);
}

LoopVolume::~LoopVolume() {
  if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
}

}  // namespace reelwright::testing
