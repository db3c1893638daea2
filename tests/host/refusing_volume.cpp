/*
 * Runs a FUSE server as a child process over a backing folder and gives a test its mount point.
 * The constructor checks the preconditions, prepares the folders and calls mount(), which spawns
 * the server and polls until the mount shows or the child ends. server_ holds the child's pid, or
 * -1 when there is none to reap, and a failure leaves its reason in unavailable_. remount() and
 * the destructor both go through unmount_and_reap(), so the server is dealt with before root_
 * deletes the folders.
 */
#include "tests/host/refusing_volume.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/host/own_mounts.h"

extern char** environ;

namespace reelwright::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr long kFuseMagic = 0x65735546;

#ifdef REELWRIGHT_REFUSING_FS
constexpr const char* kServer = REELWRIGHT_REFUSING_FS;
#else
constexpr const char* kServer = "";
#endif

// A failed statfs counts as not mounted, so callers can poll a path whose mount is still coming or
// going.
bool is_fuse(const fs::path& path) {
  struct statfs st {};
  return ::statfs(path.c_str(), &st) == 0 && st.f_type == kFuseMagic;
}

// The server ends on its own once the mount is gone; waits up to `limit`.
bool reaped(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, 0 means the child still runs. Its pid means it was just reaped, and an error
  // such as no such child also ends the wait as done.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void unmount(const fs::path& mount) {
  if (::geteuid() == 0) {
    ::umount2(mount.c_str(), MNT_DETACH);
    return;
  }
  // Unmounting directly needs privilege, so other users go through the fusermount3 helper; its -z
  // detaches a busy mount as MNT_DETACH does.
  pid_t pid = -1;
  std::vector<std::string> args = {"fusermount3", "-u", "-z", mount.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawnp(&pid, "fusermount3", nullptr, nullptr, argv.data(), environ) == 0)
    reaped(pid, 10s);
}

}  // namespace

RefusingVolume::RefusingVolume(VolumeOffers offers)
    : offers_(offers), mount_(root_.path() / "volume") {
  if (*kServer == '\0') {
    unavailable_ = "FUSE volume tests need libfuse3-dev at build time (scripts/packages.txt)";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    unavailable_ = "no usable /dev/fuse on this machine: FUSE volume tests skipped";
    return;
  }
  const fs::path backing = root_.path() / "backing";
  fs::create_directories(backing);
  fs::create_directories(mount_);
  // Tests may drop to another account to use the volume.
  fs::permissions(root_.path(), fs::perms::all);
  fs::permissions(backing, fs::perms::all);
  // Must precede mount(): the server inherits the namespace this process has when it is spawned.
  // The volume is mounted whatever the result.
  keep_mounts_to_this_process();
  mount();
}

void RefusingVolume::mount() {
  const fs::path backing = root_.path() / "backing";
  const fs::path log = root_.path() / "server.log";
  std::vector<std::string> args = {kServer, backing.string(), mount_.string()};
  if (offers_.locks == VolumeLocks::Refused) args.push_back("no-locks");
  if (offers_.locks == VolumeLocks::Shared) args.push_back("shared-locks");
  if (offers_.hard_links) args.push_back("links");
  if (!offers_.symlinks) args.push_back("no-symlinks");
  // These pointers reach into the strings of args, so args must be complete before this and
  // outlive the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to the log first, then standard error is duplicated onto it. O_TRUNC
  // keeps an earlier server's output out of the reason read below.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = ::posix_spawn(&server_, kServer, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    server_ = -1;
    unavailable_ = std::string("couldn't start the FUSE server ") + kServer;
    return;
  }
  // The server mounts or ends: however slowly a loaded machine starts it,
  // only its end says the system refused (a hang is the test's timeout).
  while (!is_fuse(mount_)) {
    int status = 0;
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      std::ifstream in(log);
      std::ostringstream text;
      text << in.rdbuf();
      unavailable_ = "the system refused a FUSE mount, FUSE volume tests skipped: " + text.str();
      // The waitpid above has already reaped this pid; forgetting it keeps unmount_and_reap() from
      // signalling a process that reuses the number.
      server_ = -1;
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
}

void RefusingVolume::unmount_and_reap() {
  if (server_ < 0) return;
  unmount(mount_);
  if (!reaped(server_, 10s)) {
    ::kill(server_, SIGKILL);
    int status = 0;
    ::waitpid(server_, &status, 0);
  }
  server_ = -1;
}

void RefusingVolume::wait_for_releases() const {
  const auto hidden_left = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_.path() / "backing", ec))
      if (entry.path().filename().string().starts_with(".fuse_hidden")) return true;
    return false;
  };
  // However slowly a loaded machine's server gets to them (a hang is the
  // test's timeout).
  while (hidden_left()) std::this_thread::sleep_for(5ms);
}

bool RefusingVolume::remount() {
  if (server_ < 0) return false;
  unmount_and_reap();
  // A lazy unmount may leave the old mount visible for a moment.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // mount() takes any FUSE file system at this path as its sign of success, so a lingering old
  // mount would pass for the new one.
  while (is_fuse(mount_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  mount();
  return unavailable_.empty();
}

RefusingVolume::~RefusingVolume() { unmount_and_reap(); }

}  // namespace reelwright::testing
