#include "core/platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "core/platform/os_error.h"
#include "core/platform/path_text.h"

namespace reelwright::platform {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0: created or already a folder; otherwise the errno of the failure.
int make_one(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  const int code = errno;
  if (code != ENOENT && is_folder(path)) return 0;
  return code;
}

}  // namespace

Status create_folders(const std::string& path) {
  if (path.empty()) return {};
  // The system would read the path only up to its NUL: other folders.
  if (has_nul(path)) return fail(os_error_text(EINVAL));
  // Walk up to the first folder that exists or can be made, then come back
  // down; iterative, so a very deep path cannot exhaust the stack.
  std::vector<std::string> pending;
  std::string current = path;
  for (;;) {
    const int code = make_one(current);
    if (code == 0) break;
    if (code != ENOENT) return fail(os_error_text(code));
    const auto parent = path_parent(current);
    if (!parent || parent->empty()) return fail(os_error_text(code));
    pending.push_back(current);
    current = std::string(*parent);
  }
  while (!pending.empty()) {
    if (const int code = make_one(pending.back()); code != 0) return fail(os_error_text(code));
    pending.pop_back();
  }
  return {};
}

}  // namespace reelwright::platform
