#include "core/platform/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/platform/path_text.h"

namespace reelwright::platform {

namespace fs = std::filesystem;

namespace {

// `fd` is locked and still the file named `path`: a remover that took the
// lock first may have unlinked it, and a file with no name records nothing.
bool still_named(int fd, const fs::path& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

OsResult<UniqueFd> create_held_file(const fs::path& path, int flags, mode_t mode) {
  if (has_nul(path.native())) return std::unexpected(OsError{EINVAL});
  UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(OsError{errno});
  // A remover holds the lock only while it looks, so this waits briefly.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fd;  // no locks on this volume: nothing to be held by
  }
  if (!still_named(fd.get(), path)) return std::unexpected(OsError{EEXIST});
  return fd;
}

std::optional<UniqueFd> take_abandoned_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  if (!still_named(fd.get(), path)) return std::nullopt;
  return fd;
}

void remove_abandoned_files(const fs::path& folder,
                            const std::function<bool(std::string_view name)>& is_ours) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir))
    if (is_ours(entry->d_name)) found.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const auto& name : found) {
    const fs::path path = folder / name;
    if (auto held = take_abandoned_file(path)) ::unlink(path.c_str());
  }
}

}  // namespace reelwright::platform
