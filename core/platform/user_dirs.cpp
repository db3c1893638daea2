/*
 * Finds the user's folders by falling back step by step: an absolute XDG variable, then $HOME,
 * then the password database. The app folders add the program's identifier to that result, and a
 * failure to find a home is passed up unchanged.
 */
#include "core/platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/platform/path_text.h"

namespace reelwright::platform {
namespace {

constexpr const char* kUnknownPath = "unknown path";

std::string password_database_home() {
  // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is not an error code: the call returns 0 and leaves `found` null.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return {};
  // The entry's strings lie in `buffer`, so the path is copied out before that goes.
  return found->pw_dir;
}

Result<std::string> xdg_or_home(const char* variable, std::string_view below_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/')
    return std::string(value);
  auto home = home_dir();
  if (!home) return home;
  return path_join(*home, below_home);
}

}  // namespace

Result<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  std::string home = password_database_home();
  if (home.empty()) return fail(kUnknownPath);
  return home;
}

Result<std::string> user_config_dir() { return xdg_or_home("XDG_CONFIG_HOME", ".config"); }

Result<std::string> user_data_dir() { return xdg_or_home("XDG_DATA_HOME", ".local/share"); }

Result<std::string> app_config_dir() {
  auto base = user_config_dir();
  if (!base) return base;
  return path_join(*base, kAppIdentifier);
}

Result<std::string> app_data_dir() {
  auto base = user_data_dir();
  if (!base) return base;
  return path_join(*base, kAppIdentifier);
}

}  // namespace reelwright::platform
