#include "application/stores/store_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "core/json/json_text.h"
#include "core/platform/atomic_file.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"
#include "core/platform/folders.h"
#include "core/platform/held_files.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/platform/user_dirs.h"

namespace reelwright::stores {
namespace {

using platform::FileHandle;

// "20261216T131834Z": sorts by time and holds no character a file name may not.
std::string utc_stamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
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
    if (moved.error().kind != platform::Errc::exists)
      return fail(
          fmt::format("couldn't write {}: {}", platform::utf8_lossy(path), moved.error().text()));
  }
  return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(path),
                          platform::OsError::of(platform::Errc::exists).text()));
}

// Whatever sits at a store's path and is not a store file its reader accepts
// is moved aside before it is replaced: a hand edit or a damaged file can
// then still be recovered. A folder stays (the save then fails), and so does
// a link to nothing (the save replaces the link itself).
Status set_aside_if_unreadable(const std::string& path, StoreTextAccepted accepted) {
  if (!platform::link_metadata(path)) return {};  // missing
  const auto target = platform::metadata(path);
  if (!target) return {};  // a dangling link
  if (target->is_directory()) return {};
  if (target->is_regular()) {
    const auto text = read_store_file(path);
    if (text && platform::is_valid_utf8(*text) && accepted(*text)) return {};
  }
  return set_aside(path);
}

// "<store>.lock", opened to be locked. The file stays empty and is never
// removed: a process waiting on a removed file would hold a lock nobody else
// sees. One left by another account, or made read-only, can still be opened
// for reading, and flock works through that descriptor as well.
Result<FileHandle> open_lock_file(const std::string& store) {
  const std::string lock_path = store + ".lock";
  platform::OpenOptions options{.access = platform::Access::read_write,
                                .create = platform::Create::open_or_create,
                                .follow_links = false,
                                .open_without_waiting = true,
                                .private_to_user = true};
  auto file = platform::open_file(lock_path, options);
  if (file) return std::move(*file);
  const platform::OsError write_error = file.error();
  options.access = platform::Access::read;
  options.create = platform::Create::open_existing;
  file = platform::open_file(lock_path, options);
  if (file) return std::move(*file);
  // A missing file that could not be made says more than the read's "not found".
  const platform::OsError error =
      file.error().kind == platform::Errc::not_found ? write_error : file.error();
  return fail(fmt::format("couldn't lock {}: couldn't open {}: {}", platform::utf8_lossy(store),
                          platform::utf8_lossy(lock_path), error.text()));
}

// Waits with growing pauses until `try_once` stops answering would_block
// or `deadline` passes: a holder that never lets go must not hang the caller.
// `try_once` gives none once the lock is taken.
template <typename Try>
Status wait_for_lock(std::chrono::steady_clock::time_point deadline, Try try_once) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const std::optional<platform::OsError> error = try_once();
    if (!error) return {};
    if (error->kind == platform::Errc::interrupted) continue;
    if (error->kind != platform::Errc::would_block)
      return fail("couldn't be locked: " + error->text());
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return fail("is locked by another process");
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(32));
  }
}

// The exclusive lock on the store: flock on its lock file, or, on a volume
// without file locks (an NFS mount without its lock service) or whose locks
// exclude nobody, the lock entry "<store>.lock.owner" naming this process
// (platform::ExclusiveLock). Never no lock.
Status lock_until(const FileHandle& file, const std::string& store,
                  std::chrono::steady_clock::time_point deadline, platform::ExclusiveLock& lock) {
  return wait_for_lock(deadline, [&]() -> std::optional<platform::OsError> {
    auto taken = platform::ExclusiveLock::try_take(file, store + ".lock", store + ".lock.owner");
    if (!taken) return taken.error();
    lock = std::move(*taken);
    return std::nullopt;
  });
}

StoreFileStamp stamp_from(const platform::FileInfo& info) {
  return StoreFileStamp{info.id, info.size, info.modified_ns};
}

// The stamp of the regular file at `path` (links followed); none otherwise.
std::optional<StoreFileStamp> stamp_of(const std::string& path) {
  const auto info = platform::metadata(path);
  if (!info || !info->is_regular()) return std::nullopt;
  return stamp_from(*info);
}

// The whole regular file at `path`, opened without blocking (a FIFO without
// a writer is refused at once), in one read where it can be.
std::optional<std::string> read_regular(const std::string& path, StoreFileStamp* stamp) {
  const auto file = platform::open_regular_file(path);
  if (!file) return std::nullopt;
  const auto info = platform::opened_metadata(*file);
  if (!info) return std::nullopt;
  if (stamp) *stamp = stamp_from(*info);
  auto text = platform::read_all(*file, static_cast<std::size_t>(info->size));
  if (!text) return std::nullopt;
  return std::move(*text);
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
  if (auto made = platform::create_folders(folder, platform::NewFolders::Private); !made)
    return fail(fmt::format("couldn't create {}: {}", platform::utf8_lossy(folder), made.error()));
  // Another account that can write in the folder could plant a store there
  // (a link to any file of the user's, which the next save would replace).
  if (auto own = check_config_folder(folder); !own) return fail(own.error());
  return platform::path_join(folder, store_file_name(file));
}

Status check_config_folder(const std::string& folder) {
  return platform::check_private_folder(folder, "the configuration folder");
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

StoreLock::StoreLock(std::string path, std::unique_lock<std::timed_mutex> in_process,
                     FileHandle lock_file, platform::ExclusiveLock lock)
    : path_(std::move(path)),
      in_process_(std::move(in_process)),
      lock_file_(std::move(lock_file)),
      lock_(std::move(lock)) {}

std::string StoreLock::folder() const {
  const auto parent = platform::path_parent(path_);
  return parent && !parent->empty() ? std::string(*parent) : std::string(".");
}

Result<StoreLock> lock_store(const AppHandle& app, StoreFile file) {
  auto path = store_path(app, file);
  if (!path) return fail(path.error());
  return lock_store(app, file, std::move(*path));
}

Result<StoreLock> lock_store(const AppHandle& app, StoreFile file, std::string path) {
  const auto deadline = std::chrono::steady_clock::now() + app.store_lock_wait;
  // One mutex per store file for the whole process; the mutexes themselves
  // are never replaced. Taken first, so threads of this process queue here
  // rather than on the file lock.
  static std::timed_mutex settings, presets, history;
  std::timed_mutex& mutex = file == StoreFile::Settings  ? settings
                            : file == StoreFile::Presets ? presets
                                                         : history;
  std::unique_lock in_process(mutex, deadline);
  if (!in_process.owns_lock())
    return fail(
        fmt::format("{} is busy with another change of this program", platform::utf8_lossy(path)));
  auto lock_file = open_lock_file(path);
  if (!lock_file) return fail(lock_file.error());
  platform::ExclusiveLock lock;
  if (auto locked = lock_until(*lock_file, path, deadline, lock); !locked)
    return fail(fmt::format("{} {}", platform::utf8_lossy(path), locked.error()));
  return StoreLock(std::move(path), std::move(in_process), std::move(*lock_file), std::move(lock));
}

std::optional<std::string> read_store_file(const std::string& path) {
  return read_regular(path, nullptr);
}

std::optional<std::string> load_store_text(const StoreLock& lock, StoreFileStamp* stamp) {
  auto text = read_regular(lock.path(), stamp);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> read_store_text(const std::string& path) {
  auto text = read_store_file(path);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

Status save_store_value(const StoreLock& lock, const nlohmann::ordered_json& value,
                        StoreTextAccepted accepted) {
  return save_store_text(lock, json::store_text(value), accepted);
}

Status save_store_text(const StoreLock& lock, std::string_view text, StoreTextAccepted accepted,
                       const std::optional<StoreFileStamp>& accepted_file) {
  return save_store_content(
      lock, [text](const FileHandle& file) { return platform::write_all(file, text); }, accepted,
      accepted_file);
}

Status save_store_content(const StoreLock& lock, const platform::ContentWriter& write,
                          StoreTextAccepted accepted,
                          const std::optional<StoreFileStamp>& accepted_file) {
  const std::string& path = lock.path();
  const bool unchanged = accepted_file && stamp_of(path) == accepted_file;
  if (!unchanged)
    if (auto aside = set_aside_if_unreadable(path, accepted); !aside) return aside;
  platform::remove_abandoned_temporaries(path, platform::Follow::OwnRegularFile);
  // A store linked into a dotfiles folder stays linked: the file it names is
  // replaced, where this account owns it; a link to anything else is itself
  // replaced, so it cannot turn a save into a write somewhere else.
  if (auto written = platform::replace_own_file_atomically(path, write); !written)
    return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(path), written.error()));
  return {};
}

namespace {

// "history.json." : the shape's prefix; views into the store's path.
std::string dotted_name(const std::string& store_path) {
  return std::string(platform::path_file_name(store_path).value_or("store.json")) + ".";
}

}  // namespace

std::vector<platform::AbandonedFile> take_abandoned_store_files(const StoreLock& lock,
                                                                std::string_view suffix) {
  const std::string dotted = dotted_name(lock.path());
  const platform::HeldName shape{dotted, suffix};
  return platform::take_abandoned_files(
      lock.folder(), [&](std::string_view name) { return platform::is_held_name(name, shape); });
}

std::string new_store_file_name(const std::string& store_path, std::string_view suffix) {
  const std::string dotted = dotted_name(store_path);
  const auto parent = platform::path_parent(store_path);
  return platform::path_join(parent && !parent->empty() ? *parent : std::string_view("."),
                             platform::new_held_name(platform::HeldName{dotted, suffix}));
}

}  // namespace reelwright::stores
