#include "core/platform/file_ops.h"

#include "core/platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/platform/os_error.h"

namespace reelwright::platform {

namespace fs = std::filesystem;

std::string OsError::text() const { return os_error_text(code); }

namespace {

std::unexpected<OsError> os_fail(int code) { return std::unexpected(OsError{code}); }
std::unexpected<OsError> last_fail() { return os_fail(errno); }

using Fd = UniqueFd;

// A no-replace rename for file systems whose kernel driver lacks
// RENAME_NOREPLACE: a hard link fails atomically on an existing name too.
OsStatus move_without_replace_fallback(const fs::path& from, const fs::path& to) {
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    if (::unlink(from.c_str()) != 0) {
      const int code = errno;
      ::unlink(to.c_str());
      return os_fail(code);
    }
    return {};
  }
  if (errno == EEXIST) return last_fail();
  // No hard links here either (a folder, or a file system without them): the
  // best left is to look right before renaming.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return os_fail(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_fail();
  return {};
}

OsStatus rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    return move_without_replace_fallback(from, to);
  return last_fail();
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Kernel-side copy where the file systems allow it, plain reads otherwise.
OsStatus copy_content(int in, int out) {
  bool kernel_copy = true;
  while (kernel_copy) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM) {
      kernel_copy = false;  // both offsets have advanced together; go on from there
    } else {
      return last_fail();
    }
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_fail();
    }
    if (!write_all(out, buffer.data(), static_cast<std::size_t>(n))) return last_fail();
  }
}

FileInfo info_of(const struct stat& st) {
  return FileInfo{S_ISDIR(st.st_mode), static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

OsStatus move_file(const fs::path& from, const fs::path& to, Overwrite overwrite) {
  if (overwrite == Overwrite::Refuse) return rename_no_replace(from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_fail();
  return {};
}

OsStatus copy_file(const fs::path& from, const fs::path& to, Overwrite overwrite) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return last_fail();
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return last_fail();
  if (S_ISDIR(st.st_mode)) return os_fail(EISDIR);

  // Beside the target so the final rename stays on one file system.
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  std::string temp = (folder / ".reelwright-copy-XXXXXX").native();
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return last_fail();
  const fs::path temp_path(temp);
  auto discard = [&](int code) {
    ::unlink(temp_path.c_str());
    return os_fail(code);
  };

  if (auto copied = copy_content(in.get(), out.get()); !copied) return discard(copied.error().code);
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return discard(errno);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.get(), times) != 0) return discard(errno);
  if (out.close_checked() != 0) return discard(errno);

  if (overwrite == Overwrite::Refuse) {
    if (auto moved = rename_no_replace(temp_path, to); !moved) return discard(moved.error().code);
    return {};
  }
  if (::rename(temp_path.c_str(), to.c_str()) != 0) return discard(errno);
  return {};
}

OsStatus create_symlink(const fs::path& target, const fs::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return last_fail();
  return {};
}

OsStatus remove_file(const fs::path& path) {
  // unlink needs write access to the folder only, so a read-only file goes too.
  if (::unlink(path.c_str()) != 0) return last_fail();
  return {};
}

OsResult<FileInfo> metadata(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_fail();
  return info_of(st);
}

OsResult<FileInfo> link_metadata(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return last_fail();
  return info_of(st);
}

OsResult<fs::path> canonical_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return last_fail();
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace reelwright::platform
