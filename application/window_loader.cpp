#include "application/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace reelwright {
namespace {

// The exported entry of the window module.
constexpr const char kEntry[] = "reelwright_window_main";
using WindowMain = int (*)();

int fail(const std::string& reason) {
  std::fprintf(stderr, "error while running Reelwright: %s\n", reason.c_str());
  return 101;
}

// The folder of the running executable, links resolved; "" when unknown.
std::string executable_folder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

}  // namespace

int run_window_module(std::string_view module_name) {
  const std::string folder = executable_folder();
  if (folder.empty()) return fail("the program's own folder cannot be found");
  // An absolute path: dlopen then searches nowhere else.
  const std::string path = folder + std::string(module_name);
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return fail("the window module cannot be loaded: " + std::string(::dlerror()));
  const auto entry = reinterpret_cast<WindowMain>(::dlsym(module, kEntry));
  if (!entry) return fail("the window module " + path + " has no entry");
  // Never unloaded: window mode ends the process.
  return entry();
}

}  // namespace reelwright
