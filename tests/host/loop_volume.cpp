#include "tests/host/loop_volume.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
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

// A free loop device of this volume's own, the image set up on it; asked
// again when another process takes the free one first.
bool LoopVolume::attach() {
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  const int image = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
  for (int attempt = 0; attempt < 1000 && control >= 0 && image >= 0 && device_fd_ < 0; ++attempt) {
    const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) break;
    const std::string device = "/dev/loop" + std::to_string(n);
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (::ioctl(fd, LOOP_SET_FD, image) == 0) {
      device_fd_ = fd;
      device_ = device;
    } else {
      ::close(fd);
    }
  }
  if (image >= 0) ::close(image);
  if (control >= 0) ::close(control);
  return device_fd_ >= 0;
}

// Unmounted first: the device is cleared at once, its cache with it.
void LoopVolume::detach() {
  if (device_fd_ < 0) return;
  (void)::ioctl(device_fd_, LOOP_CLR_FD, 0);
  ::close(device_fd_);
  device_fd_ = -1;
}

bool LoopVolume::mount() {
  if (!attach() || !run({"mount", device_, mount_.string()})) {
    detach();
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
  detach();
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
  detach();
}

}  // namespace reelwright::testing
