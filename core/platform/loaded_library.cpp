/*
 * Wraps the dynamic loader, the /proc/self/exe link and setenv; a failed load comes back as a
 * message, an unreadable path as an empty optional.
 */
#include "core/platform/loaded_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace reelwright::platform {

Result<LoadedLibrary> LoadedLibrary::load(const std::string& name) {
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    return fail(error ? error : name + ": cannot be loaded");
  }
  return LoadedLibrary(handle);
}

void* LoadedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

std::optional<std::string> executable_path() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a longer target short without an error, so a result filling all 4096 bytes is
  // refused as possibly truncated.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  return path;
}

void set_environment_default(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace reelwright::platform
