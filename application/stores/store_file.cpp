#include "application/stores/store_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

#include "core/json/json_text.h"
#include "core/platform/atomic_file.h"
#include "core/platform/file_ops.h"
#include "core/platform/folders.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/platform/unique_fd.h"
#include "core/platform/user_dirs.h"

namespace reelwright::stores {
namespace {

using platform::UniqueFd;

// "20261216T131834Z": sorts by time and holds no character a file name may not.
std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (!::gmtime_r(&now, &utc)) return "0";
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(text, n);
}

// Moves the entry at `path` (a link itself, not its target) to a set-aside
// name no other file has: the kernel's no-replace rename decides, so an
// earlier copy is never overwritten.
Status set_aside(const std::string& path) {
  const std::string base = fmt::format("{}.unreadable-{}", path, utc_stamp());
  for (int n = 1; n <= 1000; ++n) {
    const std::string aside = n == 1 ? base : fmt::format("{}-{}", base, n);
    const auto moved = platform::move_file(path, aside, platform::Overwrite::Refuse);
    if (moved) return {};
    if (moved.error().code != EEXIST)
      return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(path),
                              moved.error().text()));
  }
  return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(path),
                          platform::os_error_text(EEXIST)));
}

// Whatever sits at a store's path and is not a store file its reader accepts
// is moved aside before it is replaced: a hand edit or a damaged file can
// then still be recovered. A folder stays (the save then fails), and so does
// a link to nothing (the save replaces the link itself).
Status set_aside_if_unreadable(const std::string& path, StoreTextAccepted accepted) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return {};  // missing
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return {};  // a dangling link
  if (S_ISDIR(target.st_mode)) return {};
  if (S_ISREG(target.st_mode)) {
    const auto text = read_store_file(path);
    if (text && platform::is_valid_utf8(*text) && accepted(*text)) return {};
  }
  return set_aside(path);
}

}  // namespace

std::string_view store_file_name(StoreFile file) {
  switch (file) {
    case StoreFile::Settings:
      return "settings.json";
    case StoreFile::Presets:
      return "presets.json";
    case StoreFile::History:
      return "history.json";
  }
  return "store.json";
}

Result<std::string> store_path(const AppHandle& app, StoreFile file) {
  std::string folder;
  if (app.config_dir) {
    folder = *app.config_dir;
  } else {
    auto resolved = platform::app_config_dir();
    if (!resolved) return fail("couldn't resolve the app config directory: " + resolved.error());
    folder = std::move(*resolved);
  }
  if (auto made = platform::create_folders(folder); !made)
    return fail(fmt::format("couldn't create {}: {}", platform::utf8_lossy(folder), made.error()));
  return platform::path_join(folder, store_file_name(file));
}

Result<std::string> settings_path(const AppHandle& app) {
  return store_path(app, StoreFile::Settings);
}
Result<std::string> presets_path(const AppHandle& app) {
  return store_path(app, StoreFile::Presets);
}
Result<std::string> history_file_path(const AppHandle& app) {
  return store_path(app, StoreFile::History);
}

StoreLock::StoreLock(std::unique_lock<std::mutex> in_process, int lock_file)
    : in_process_(std::move(in_process)), lock_file_(lock_file) {}

StoreLock::StoreLock(StoreLock&& other) noexcept
    : in_process_(std::move(other.in_process_)), lock_file_(std::exchange(other.lock_file_, -1)) {}

StoreLock::~StoreLock() {
  if (lock_file_ >= 0) ::close(lock_file_);  // releases the file lock
}

StoreLock lock_store(const AppHandle& app, StoreFile file) {
  // One mutex per store file for the whole process; the mutexes themselves
  // are never replaced. Taken first, so threads of this process queue here
  // rather than on the file lock.
  static std::mutex settings, presets, history;
  std::mutex& mutex = file == StoreFile::Settings  ? settings
                      : file == StoreFile::Presets ? presets
                                                   : history;
  std::unique_lock in_process(mutex);
  const auto path = store_path(app, file);
  if (!path) return StoreLock(std::move(in_process), -1);
  // The lock file stays empty and is never removed: a process waiting on a
  // removed file would hold a lock nobody else sees.
  const int lock_file = ::open((*path + ".lock").c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lock_file >= 0)
    while (::flock(lock_file, LOCK_EX) != 0 && errno == EINTR) {
    }
  return StoreLock(std::move(in_process), lock_file);
}

std::optional<std::string> read_store_file(const std::string& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > kStoreSizeLimit) return std::nullopt;
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // The file may grow while it is read: the bound holds for what is read.
    if (text.size() + static_cast<std::size_t>(n) > kStoreSizeLimit) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<std::string> load_store_text(const AppHandle& app, StoreFile file) {
  const auto path = store_path(app, file);
  if (!path) return std::nullopt;
  auto text = read_store_file(*path);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

Status save_store_value(const AppHandle& app, StoreFile file, const nlohmann::ordered_json& value,
                        StoreTextAccepted accepted) {
  const auto path = store_path(app, file);
  if (!path) return fail(path.error());
  const std::string text = json::store_text(value);
  if (auto aside = set_aside_if_unreadable(*path, accepted); !aside) return aside;
  // The store's name is the program's, not the user's pick: a link there is
  // replaced rather than written through.
  if (auto written = platform::replace_entry_atomically(*path, text); !written)
    return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(*path), written.error()));
  return {};
}

}  // namespace reelwright::stores
