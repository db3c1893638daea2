// Which file a name leads to: the one record of a file's identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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
