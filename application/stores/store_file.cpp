#include "application/stores/store_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/platform/atomic_file.h"
#include "core/platform/folders.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/platform/user_dirs.h"

namespace reelwright::stores {
namespace {

// Reads a whole regular file. Errors are errno values; ENOENT for a missing file.
std::expected<std::string, int> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return std::unexpected(code);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An existing store file the store cannot read is moved aside before it is
// replaced: a hand edit or a damaged file can then still be recovered.
Status set_aside_if_unreadable(const std::string& path, StoreTextAccepted accepted) {
  if (!is_regular_file(path)) return {};  // missing, or not a file the save could replace
  const auto text = read_whole_file(path);
  if (text && platform::is_valid_utf8(*text) && accepted(*text)) return {};
  const std::string aside = path + ".unreadable";
  if (std::rename(path.c_str(), aside.c_str()) != 0)
    return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(path),
                            platform::last_os_error_text()));
  return {};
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

std::unique_lock<std::mutex> lock_store(StoreFile file) {
  // One mutex per store file for the whole process; the mutexes themselves
  // are never replaced.
  static std::mutex settings, presets, history;
  switch (file) {
    case StoreFile::Settings:
      return std::unique_lock(settings);
    case StoreFile::Presets:
      return std::unique_lock(presets);
    case StoreFile::History:
      return std::unique_lock(history);
  }
  return std::unique_lock(history);
}

std::optional<std::string> load_store_text(const AppHandle& app, StoreFile file) {
  const auto path = store_path(app, file);
  if (!path) return std::nullopt;
  auto text = read_whole_file(*path);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::string store_text(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Status save_store_value(const AppHandle& app, StoreFile file, const nlohmann::ordered_json& value,
                        StoreTextAccepted accepted) {
  const auto path = store_path(app, file);
  if (!path) return fail(path.error());
  const std::string text = store_text(value);
  if (auto aside = set_aside_if_unreadable(*path, accepted); !aside) return aside;
  if (auto written = platform::replace_file_atomically(*path, text); !written)
    return fail(fmt::format("couldn't write {}: {}", platform::utf8_lossy(*path), written.error()));
  return {};
}

}  // namespace reelwright::stores
