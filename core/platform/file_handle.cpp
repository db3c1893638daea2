/*
 * Opens files and manages their descriptors. The public open functions all go through
 * open_and_look, which turns the options into open() flags, checks the file type on the open
 * descriptor when only regular files are wanted, and then adjusts the blocking mode and
 * read-ahead. Failures come back as error values, and a descriptor already opened by then is
 * released by its FileHandle.
 */
#include "core/platform/file_handle.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/c_path.h"
#include "core/platform/path_nul.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {

namespace {

int access_flags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::write:
      return O_WRONLY;
    case Access::read_write:
      return O_RDWR;
    case Access::append:
      return O_WRONLY | O_APPEND;
  }
  return O_RDONLY;
}

int create_flags(Create create) {
  switch (create) {
    case Create::open_existing:
      return 0;
    // O_EXCL makes the open fail if the name exists, even as a dangling link, so an existing file
    // is never taken over.
    case Create::create_new:
      return O_CREAT | O_EXCL;
    case Create::create_or_truncate:
      return O_CREAT | O_TRUNC;
    case Create::open_or_create:
      return O_CREAT;
  }
  return 0;
}

}  // namespace

void FileHandle::reset() noexcept {
  if (native_ >= 0) ::close(native_);
  // Marks the handle empty, so a second reset() does not close a number the system may have given
  // to another file since.
  native_ = kNone;
}

OsResult<FileHandle> FileHandle::duplicate() const {
  // The copy is closed on its own but shares the file offset and status flags with the original.
  const int copy = ::fcntl(native_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(last_os_error());
  return FileHandle(copy);
}

OsStatus FileHandle::close_checked() {
  // The handle is emptied before the result is known: even after a failed close the number must
  // not be closed again.
  const int rc = ::close(std::exchange(native_, kNone));
  if (rc != 0) return std::unexpected(last_os_error());
  return {};
}

namespace {

// open_file; a regular_only open leaves in `st` the metadata it read.
OsResult<FileHandle> open_and_look(std::string_view path, const OpenOptions& options,
                                   struct stat& st) {
  if (has_nul(path)) return std::unexpected(OsError::of(Errc::invalid_name));
  int flags = access_flags(options.access) | create_flags(options.create) | O_CLOEXEC | O_NOCTTY;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  // Non-blocking, so a pipe without a writer opens at once (and is refused).
  const bool no_wait = options.regular_only || options.open_without_waiting;
  if (no_wait) flags |= O_NONBLOCK;
  // Matters only when the open creates the file; the process's umask may still take bits away.
  const mode_t mode = options.private_to_user ? 0600 : 0666;
  FileHandle file = adopt_native(::open(CPath(path).c_str(), flags, mode));
  if (!file.valid()) return std::unexpected(last_os_error());
  if (options.regular_only) {
    // Checked on the descriptor, so the file examined is the file returned. A folder opens without
    // error for reading, so open() alone would not refuse it.
    if (::fstat(native_of(file), &st) != 0) return std::unexpected(last_os_error());
    if (S_ISDIR(st.st_mode)) return std::unexpected(OsError::of(Errc::is_a_directory));
    if (!S_ISREG(st.st_mode)) return std::unexpected(OsError::of(Errc::not_regular_file));
  }
  // A regular file's reads and writes never wait on O_NONBLOCK: it stays,
  // sparing two calls a file to a job that opens thousands.
  if (no_wait && !options.regular_only) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first;
    // otherwise O_APPEND would be lost.
    if (const int now = ::fcntl(native_of(file), F_GETFL); now >= 0)
      ::fcntl(native_of(file), F_SETFL, now & ~O_NONBLOCK);
  }
  // Only a hint to the system: if it fails, reads still work, so the result is dropped.
  if (options.sequential) (void)::posix_fadvise(native_of(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

}  // namespace

OsResult<FileHandle> open_file(std::string_view path, const OpenOptions& options) {
  // Left unset on purpose: it is filled only for a regular_only open, and nothing here reads it.
  struct stat st;
  return open_and_look(path, options, st);
}

// Gives the caller the metadata already read for the type check, sparing a second fstat. `st` is
// to be used only on success, as a failed open leaves it untouched.
OsResult<FileHandle> open_regular_file(std::string_view path, struct stat& st) {
  return open_and_look(path, OpenOptions{.regular_only = true}, st);
}

std::optional<std::size_t> max_open_files() {
  struct rlimit limit {};
  // The soft limit, the one in force for this process. No number is returned when it is unlimited
  // or cannot be read.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

OsResult<FileHandle> open_regular_file(std::string_view path) {
  return open_file(path, OpenOptions{.regular_only = true});
}

}  // namespace reelwright::platform
