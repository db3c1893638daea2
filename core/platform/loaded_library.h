// Code loaded while the program runs (the window module, libcurl), and what
// finding and starting it takes: the program's own file, and the
// environment the loaded code and its child processes read.
#pragma once

#include <optional>
#include <string>

#include "core/common/result.h"

namespace reelwright::platform {

// A shared library, loaded once and never unloaded (what it hands out lives
// until the process ends). Copies name the same library.
class LoadedLibrary {
 public:
  // Loads `name`: an absolute path is loaded from there and searched for
  // nowhere else; a bare file name ("libcurl.so.4") is found as the system's
  // loader finds libraries at start. Its symbols stay out of the program's
  // own namespace. Fails with the loader's own message.
  [[nodiscard]] static Result<LoadedLibrary> load(const std::string& name);

  // The address of the exported `name`; null when the library has none.
  [[nodiscard]] void* symbol(const char* name) const;

 private:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The running program's own file, links resolved; none when the system will
// not say.
[[nodiscard]] std::optional<std::string> executable_path();

// Sets the environment variable `name` to `value` unless it is set already
// (the user's choice stays), for what this process loads and starts from
// now on. Call before any other thread runs.
void set_environment_default(const std::string& name, const std::string& value);

}  // namespace reelwright::platform
