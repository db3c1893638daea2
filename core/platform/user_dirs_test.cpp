/*
 * Sets HOME and the XDG variables through ScopedEnv and checks which of them decides each folder.
 * The environment is shared by the whole process, so every change is undone at the end of its
 * scope.
 */
#include "core/platform/user_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace reelwright::platform {
namespace {

// Sets or clears an environment variable for one test and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty means the variable was not set, which differs from set to an empty text.
  std::optional<std::string> old_;
};

TEST(UserDirs, XdgVariableWhenAbsoluteElseHome) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(app_config_dir().value(), "/tmp/cfg/com.reelwright.app");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(app_config_dir().value(), "/home/someone/.config/com.reelwright.app");
  }
  {
    // Cleared, so that a value from the environment the tests run in cannot decide the result.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(app_data_dir().value(), "/home/someone/.local/share/com.reelwright.app");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/data");
    EXPECT_EQ(app_data_dir().value(), "/tmp/data/com.reelwright.app");
  }
}

TEST(UserDirs, EmptyHomeFallsBackToPasswordDatabase) {
  ScopedEnv home("HOME", "");
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  // The test user always has a password entry with a home folder.
  const auto dir = user_config_dir();
  ASSERT_TRUE(dir.has_value());
  // The real home is not known here, so only the ending and the leading slash are checked.
  EXPECT_TRUE(dir->ends_with("/.config")) << *dir;
  EXPECT_EQ(dir->front(), '/');
}

}  // namespace
}  // namespace reelwright::platform
