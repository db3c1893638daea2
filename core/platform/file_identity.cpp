#include "core/platform/file_identity.h"

#include <sys/stat.h>

#include "core/platform/c_path.h"
#include "core/platform/path_text.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {

FileInfo info_of(const struct stat& st) {
  const FileKind kind = S_ISREG(st.st_mode)   ? FileKind::regular
                        : S_ISDIR(st.st_mode) ? FileKind::directory
                        : S_ISLNK(st.st_mode) ? FileKind::symlink
                                              : FileKind::other;
  return FileInfo{kind, id_of(st), static_cast<std::uint64_t>(st.st_nlink),
                  static_cast<std::uint64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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

OsResult<FileInfo> opened_metadata(const FileHandle& file) {
  struct stat st;
  if (::fstat(file.native(), &st) != 0) return std::unexpected(last_os_error());
  return info_of(st);
}

}  // namespace reelwright::platform
