/*
 * Turns the system's stat records into FileInfo and works out path texts. The three metadata calls
 * differ in what they ask (stat, lstat or fstat) and share info_of, which takes the identity from
 * id_of. Where a path goes to the system, a NUL in it is refused first, since the call would read
 * only up to that byte.
 */
#include "core/platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/platform/c_path.h"
#include "core/platform/file_handle.h"
#include "core/platform/path_nul.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {

FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

FileInfo info_of(const struct stat& st) {
  const FileKind kind = S_ISREG(st.st_mode)   ? FileKind::regular
                        : S_ISDIR(st.st_mode) ? FileKind::directory
                        : S_ISLNK(st.st_mode) ? FileKind::symlink
                                              : FileKind::other;
  // The values follow FileInfo's field order; links and size have the same type, so swapping them
  // would still compile. A time of 2 s and 5 ns becomes 2000000005.
  return FileInfo{kind, id_of(st), static_cast<std::uint64_t>(st.st_nlink),
                  static_cast<std::uint64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string absolute_path(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? std::string(path) : std::move(absolute).native();
}

OsResult<std::string> read_symlink(std::string_view path) {
  if (has_nul(path)) return std::unexpected(OsError::of(Errc::invalid_name));
  const CPath at(path);
  // A link's text has no fixed bound: grow until it fits with room to spare.
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
    if (n < 0) return std::unexpected(last_os_error());
    // readlink cuts a long text without an error, so a full buffer may hold only part of it. A
    // text of exactly 256 bytes fills the first buffer and is accepted on the second pass, with
    // 512.
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

OsResult<FileInfo> metadata(std::string_view path) {
  if (has_nul(path)) return std::unexpected(OsError::of(Errc::invalid_name));
  struct stat st;
  if (::stat(CPath(path).c_str(), &st) != 0) return std::unexpected(last_os_error());
  return info_of(st);
}

OsResult<FileInfo> link_metadata(std::string_view path) {
  if (has_nul(path)) return std::unexpected(OsError::of(Errc::invalid_name));
  struct stat st;
  if (::lstat(CPath(path).c_str(), &st) != 0) return std::unexpected(last_os_error());
  return info_of(st);
}

// Asks the descriptor, not a path, so the answer stays with the opened file even after a rename. A
// handle that holds nothing passes -1 and gets the system's error.
OsResult<FileInfo> opened_metadata(const FileHandle& file) {
  struct stat st;
  if (::fstat(native_of(file), &st) != 0) return std::unexpected(last_os_error());
  return info_of(st);
}

}  // namespace reelwright::platform
