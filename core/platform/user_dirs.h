// The per-user folders the program keeps its files in. This is the only place
// that reads the environment for them.
#pragma once

#include <string>
#include <string_view>

#include "core/common/result.h"

namespace reelwright::platform {

// The identifier that names the program's folders.
inline constexpr std::string_view kAppIdentifier = "com.reelwright.app";

// The user's home folder: $HOME when set and not empty, else the password
// database's entry for the current user. Fails with "unknown path".
[[nodiscard]] Result<std::string> home_dir();

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder joined
// with ".config". Fails with "unknown path".
[[nodiscard]] Result<std::string> user_config_dir();

// $XDG_DATA_HOME when it is an absolute path, else the home folder joined with
// ".local/share". Fails with "unknown path".
[[nodiscard]] Result<std::string> user_data_dir();

// The two folders above joined with kAppIdentifier. Nothing is created.
[[nodiscard]] Result<std::string> app_config_dir();
[[nodiscard]] Result<std::string> app_data_dir();

}  // namespace reelwright::platform
