#include "core/platform/folders.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {
namespace {

// O_PATH: a folder the user may search but not list still opens, as a
// creation by path would have gone through it.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string proc_path(int fd) { return fmt::format("/proc/self/fd/{}", fd); }

// The last component of `path` as a name to make inside its parent.
std::string last_component(const std::string& path) {
  if (const auto name = path_file_name(path)) return std::string(*name);
  return "..";  // the only component path_file_name gives no name for
}

struct Pending {
  FileHandle base;                 // the deepest folder that exists
  std::vector<std::string> names;  // the missing ones below it, deepest first
};

// Walks up from `path` to the first folder that exists (links followed),
// without creating anything. Fails with the errno a creation by path
// would have met: EEXIST for a file where a folder should be.
OsResult<Pending> find_existing(const std::string& path) {
  Pending pending;
  std::string current = path;
  // A folder another process makes between the open and the look at what
  // stands there is opened on the next try, not taken for a dangling link.
  for (int appeared = 0;;) {
    pending.base = adopt_native(::open(current.c_str(), kFolderFlags));
    if (native_of(pending.base) >= 0) return pending;
    int code = errno;
    struct stat st {};
    if (code == ENOTDIR && ::stat(current.c_str(), &st) == 0) code = EEXIST;
    if (code == ENOENT && ::lstat(current.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode) && appeared++ < 8) continue;
      code = EEXIST;  // a dangling link
    }
    if (code != ENOENT) return std::unexpected(OsError::from_native(code));
    const auto parent = path_parent(current);
    pending.names.push_back(last_component(current));
    if (!parent) return std::unexpected(OsError::from_native(code));
    if (parent->empty()) {
      pending.base = adopt_native(::open(".", kFolderFlags));
      if (native_of(pending.base) < 0) return std::unexpected(last_os_error());
      return pending;
    }
    current = std::string(*parent);
  }
}

constexpr const char* kReplaced = "{} was replaced while it was being created";

// Makes `name` inside `parent` and opens it. One this call made is opened
// without following links and must be this account's, so a swap between the
// two steps is refused; one that was there already is followed, as a path
// would have been.
Result<FileHandle> make_inside(int parent, const std::string& name, const std::string& shown,
                               NewFolders access) {
  if (const int code = file_step()) return fail(os_error_text(code));
  const mode_t mode = access == NewFolders::Private ? 0700 : 0777;
  const bool made = ::mkdirat(parent, name.c_str(), mode) == 0;
  if (!made && errno != EEXIST) return fail(last_os_error_text());
  FileHandle fd =
      adopt_native(::openat(parent, name.c_str(), kFolderFlags | (made ? O_NOFOLLOW : 0)));
  if (native_of(fd) < 0) {
    if (made) return fail(fmt::format(kReplaced, utf8_lossy(shown)));
    return fail(os_error_text(errno == ENOENT || errno == ENOTDIR ? EEXIST : errno));
  }
  if (!made) return fd;
  struct stat st {};
  if (::fstat(native_of(fd), &st) != 0) return fail(last_os_error_text());
  if (st.st_uid != ::geteuid()) return fail(fmt::format(kReplaced, utf8_lossy(shown)));
  // A umask that takes the owner's own bits would leave the program a
  // folder it cannot use.
  if (access == NewFolders::Private && (st.st_mode & 07777) != 0700 &&
      ::chmod(proc_path(native_of(fd)).c_str(), 0700) != 0)
    return fail(last_os_error_text());
  return fd;
}

}  // namespace

OpenedFolder::OpenedFolder(FileHandle fd, std::string path)
    : fd_(std::move(fd)), path_(std::move(path)) {
  // The handle's /proc entry leads to the folder itself, whatever its path
  // names now; where /proc is missing the path is all there is.
  struct stat opened {
  }, through{};
  through_handle_ = ::fstat(native_of(fd_), &opened) == 0 &&
                    ::stat(proc_path(native_of(fd_)).c_str(), &through) == 0 &&
                    same_file(opened, through);
}

std::string OpenedFolder::entry_path(std::string_view name) const {
  return path_join(through_handle_ ? proc_path(native_of(fd_)) : path_, name);
}

std::optional<std::string> OpenedFolder::moved_to() const {
  struct stat opened {
  }, at_path{};
  if (::fstat(native_of(fd_), &opened) != 0) return std::nullopt;
  if (::stat(path_.c_str(), &at_path) == 0 && same_file(opened, at_path)) return std::nullopt;
  char now[PATH_MAX];
  const ssize_t n = ::readlink(proc_path(native_of(fd_)).c_str(), now, sizeof now);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof now)) return std::nullopt;
  return std::string(now, static_cast<std::size_t>(n));
}

Result<OpenedFolder> create_folders_opened(const std::string& path, NewFolders access) {
  // The system would read the path only up to its NUL: other folders.
  if (path.empty() || has_nul(path)) return fail(os_error_text(path.empty() ? ENOENT : EINVAL));
  auto pending = find_existing(path);
  if (!pending) return fail(pending.error().text());
  FileHandle at = std::move(pending->base);
  // The paths of the missing folders, top down, for the texts.
  std::vector<std::string> paths;
  for (std::string current = path; paths.size() < pending->names.size();) {
    paths.push_back(current);
    current = std::string(path_parent(current).value_or(""));
  }
  for (std::size_t i = pending->names.size(); i-- > 0;) {
    auto made = make_inside(native_of(at), pending->names[i], paths[i], access);
    if (!made) return fail(made.error());
    at = std::move(*made);
  }
  return OpenedFolder(std::move(at), path);
}

Status create_folders(const std::string& path, NewFolders access) {
  if (path.empty()) return {};
  auto opened = create_folders_opened(path, access);
  if (!opened) return fail(opened.error());
  return {};
}

Status check_private_folder(const std::string& path, std::string_view label) {
  if (has_nul(path)) return fail(os_error_text(EINVAL));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(last_os_error_text());
  if (st.st_uid != ::geteuid())
    return fail(fmt::format("{} {} belongs to another account", label, utf8_lossy(path)));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return fail(fmt::format("{} {} can be written by other accounts", label, utf8_lossy(path)));
  return {};
}

}  // namespace reelwright::platform
