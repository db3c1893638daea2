// Which file a name leads to, and what it is: the one record of a file's
// identity and metadata every part of the program keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/platform/file_handle.h"
#include "core/platform/os_error.h"

namespace reelwright::platform {

// The identity of a file on this machine while it exists: two names lead to
// the same file exactly when their ids are equal. Here the volume is the
// device number and `file` the inode; `file_high` is for systems whose file
// numbers are wider (0 here).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t file_high = 0;

  friend bool operator==(const FileId&, const FileId&) = default;
};

enum class FileKind : std::uint8_t { other, regular, directory, symlink };

struct FileInfo {
  FileKind kind = FileKind::other;  // symlink only from link_metadata
  FileId id;
  std::uint64_t links = 0;  // the number of names the file has
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since the Unix epoch

  [[nodiscard]] bool is_directory() const { return kind == FileKind::directory; }
  [[nodiscard]] bool is_regular() const { return kind == FileKind::regular; }
  [[nodiscard]] bool is_link() const { return kind == FileKind::symlink; }
};

// Metadata with links followed: a dangling link fails with not_found. A
// path holding a NUL fails with invalid_name.
[[nodiscard]] OsResult<FileInfo> metadata(std::string_view path);
// Metadata of the entry itself: a link, dangling or not, is found.
[[nodiscard]] OsResult<FileInfo> link_metadata(std::string_view path);
// Metadata of the open file.
[[nodiscard]] OsResult<FileInfo> opened_metadata(const FileHandle& file);

// `path` made absolute against the current folder, as text and without
// looking at what it names; `path` itself when it is absolute already or
// the current folder cannot be had.
[[nodiscard]] std::string absolute_path(std::string_view path);

// The text stored in the symbolic link at `path`, as it was given.
[[nodiscard]] OsResult<std::string> read_symlink(std::string_view path);

}  // namespace reelwright::platform

template <>
struct std::hash<reelwright::platform::FileId> {
  std::size_t operator()(const reelwright::platform::FileId& id) const noexcept {
    // Inodes of one volume differ in their low bits; the volume and the high
    // half are mixed in so that equal inodes of two volumes spread too.
    std::uint64_t h = id.file * 0x9E3779B97F4A7C15ull;
    h ^= (id.volume + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
    h ^= (id.file_high + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2));
    return static_cast<std::size_t>(h);
  }
};
