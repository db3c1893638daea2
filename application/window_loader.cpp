#include "application/window_loader.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "core/platform/file_identity.h"
#include "core/platform/loaded_library.h"

namespace reelwright {
namespace {

// The exported entry of the window module.
constexpr const char kEntry[] = "reelwright_window_main";
using WindowMain = int (*)();

// Where an installed tree keeps the module, in the parent of the
// executable's folder (PREFIX/bin -> PREFIX/lib/reelwright), so a moved
// prefix still works.
constexpr const char kInstalledFolder[] = "lib/reelwright/";

int failed(const std::string& reason) {
  std::fprintf(stderr, "error while running Reelwright: %s\n", reason.c_str());
  return 101;
}

// The folder of the running executable, links resolved; "" when unknown.
std::string executable_folder() {
  const auto path = platform::executable_path();
  if (!path) return {};
  const std::size_t slash = path->rfind('/');
  if (slash == std::string::npos) return {};
  return path->substr(0, slash + 1);
}

// "/a/b/" -> "/a/"; the root is its own parent.
std::string parent_folder(const std::string& folder) {
  const std::size_t slash = folder.rfind('/', folder.size() >= 2 ? folder.size() - 2 : 0);
  return slash == std::string::npos ? folder : folder.substr(0, slash + 1);
}

}  // namespace

int run_window_module(std::string_view module_name) {
  const std::string folder = executable_folder();
  if (folder.empty()) return failed("the program's own folder cannot be found");
  // Beside the executable (the build tree), then the installed place.
  // Absolute paths: the loader then searches nowhere else.
  const std::array<std::string, 2> candidates = {
      folder + std::string(module_name),
      parent_folder(folder) + kInstalledFolder + std::string(module_name)};
  // WebKit's allocator hands freed memory back to the system after each
  // burst of work and faults it in again page by page in the next: with
  // 50,000 previews a keystroke, a third of the web process's time went to
  // page faults and the TLB flushes of unmapping. This process and WebKit's
  // (which inherit it) take the C library's allocator instead, which keeps
  // freed memory for the next burst (keep_freed_memory, and the window's
  // settings for WebKit's processes). Read once, when the library first
  // allocates, so set before it loads; a value the user set is kept.
  // The trade: WebKit's isolated heaps, which harden the web process
  // against pages from the web (this view shows only the program's own
  // page), and some memory (with 50,000 files and a key typed, a peak some
  // 50 MiB higher, within its 600 MiB goal), for time: without it the typed
  // preview at 50,000 files missed its 500 ms goal in two alternations of
  // three (bench/window).
  platform::set_environment_default("Malloc", "1");
  std::optional<platform::LoadedLibrary> module;
  std::string path;
  std::string missing;
  for (const std::string& candidate : candidates) {
    path = candidate;
    auto loaded = platform::LoadedLibrary::load(path);
    if (loaded) {
      module = *loaded;
      break;
    }
    // A module that is there but does not load is reported as it is, not
    // hidden behind another copy.
    if (platform::metadata(path))
      return failed("the window module cannot be loaded: " + loaded.error());
    missing += (missing.empty() ? "" : "; ") + loaded.error();
  }
  if (!module) return failed("the window module cannot be loaded: " + missing);
  const auto entry = reinterpret_cast<WindowMain>(module->symbol(kEntry));
  if (!entry) return failed("the window module " + path + " has no entry");
  // Never unloaded: window mode ends the process.
  return entry();
}

}  // namespace reelwright
