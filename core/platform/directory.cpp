/*
 * Lists a folder through the system's directory stream, handing out one entry per call. open()
 * takes a descriptor, reads the folder's identity from it and turns it into a stream that the
 * reader then owns; next() steps through that stream, and the destructor or a move assignment
 * closes it. The entry kind normally comes from the listing itself, with a separate look at the
 * entry only where the listing gives none.
 */
#include "core/platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/platform/c_path.h"
#include "core/platform/path_nul.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {
namespace {

std::unexpected<OsError> failure(int code) { return std::unexpected(OsError::from_native(code)); }

DIR* stream_of(void* stream) { return static_cast<DIR*>(stream); }

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

// DT_UNKNOWN is kept apart from `other` because next() takes it as the sign to examine the entry
// itself; pipes, sockets and devices fall to the default.
EntryKind kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::regular;
    case DT_DIR:
      return EntryKind::directory;
    case DT_LNK:
      return EntryKind::symlink;
    case DT_UNKNOWN:
      return EntryKind::unknown;
    default:
      return EntryKind::other;
  }
}

}  // namespace

OsResult<FolderReader> FolderReader::open(std::string_view path, bool follow_links) {
  if (has_nul(path)) return std::unexpected(OsError::of(Errc::invalid_name));
  const CPath text(path);
  const int fd =
      ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return failure(errno);
  struct stat info {};
  // Asked of the open descriptor, not the path, so the identity is that of the folder being listed
  // even if the path is swapped meanwhile.
  if (::fstat(fd, &info) != 0) {
    // Saved first, as close() may overwrite errno.
    const int code = errno;
    ::close(fd);
    return failure(code);
  }
  // On success the stream owns the descriptor and closedir() closes it; only on failure is it
  // still ours to close.
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int code = errno;
    ::close(fd);
    return failure(code);
  }
  return FolderReader(stream, id_of(info));
}

FolderReader::FolderReader(FolderReader&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)), id_(other.id_) {}

FolderReader& FolderReader::operator=(FolderReader&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) ::closedir(stream_of(stream_));
    stream_ = std::exchange(other.stream_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

FolderReader::~FolderReader() {
  if (stream_ != nullptr) ::closedir(stream_of(stream_));
}

OsResult<std::optional<DirEntry>> FolderReader::next() {
  DIR* stream = stream_of(stream_);
  for (;;) {
    // readdir tells its end from a failure only by errno.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) return failure(errno);
      return std::optional<DirEntry>();
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name points into the stream's own entry, which the next readdir may overwrite.
    DirEntry out{name, kind_of_type(entry->d_type)};
    if (out.kind == EntryKind::unknown) {
      struct stat info {};
      // Looked up relative to the open folder, so a renamed or replaced path cannot lead to some
      // other folder's entry. A failure leaves the kind unknown and still returns the entry.
      if (::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        out.kind = kind_of_mode(info.st_mode);
    }
    return std::optional<DirEntry>(out);
  }
}

}  // namespace reelwright::platform
