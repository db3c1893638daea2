#include "tests/host/loop_volume.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/host/own_mounts.h"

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

// Whether the loop device `device` is still set up on `image`: cleared, or
// set up since on another file, it is not.
bool still_on(const std::string& device, const fs::path& image) {
  std::ifstream in("/sys/block/" + fs::path(device).filename().string() + "/loop/backing_file");
  std::string backing;
  if (!std::getline(in, backing)) return false;
  return backing == image.string() || backing == image.string() + " (deleted)";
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
  image_ = fs::canonical(mount_.parent_path()) / image_.filename();
  keep_mounts_to_this_process();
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
  const std::string before = device_;
  detach();
  // The unmount ends the file system only when nothing else holds it (a
  // mount namespace made meanwhile holds a copy of the mount); its device
  // is cleared then. Mounted again while it lives, the image would have two
  // file systems, the shut-down one free to write into it when it ends,
  // which nothing after a power cut does. Only a hang is bounded.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (still_on(before, image_)) {
    if (std::chrono::steady_clock::now() > limit) {
      unavailable_ =
          "the loop volume's file system was still held after its unmount (by a copy "
          "of the mount in another mount namespace?): " +
          before;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return mount();
}

bool LoopVolume::sync() const {
  const int fd = ::open(mount_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

LoopVolume::~LoopVolume() {
  if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  detach();
}

}  // namespace reelwright::testing
