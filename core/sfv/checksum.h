// Checksums of whole files: CRC-32, MD5 and SHA-1 in their text forms.
#pragma once

#include <string>
#include <string_view>

#include "core/common/result.h"
#include "core/sfv/checksum_kind.h"

namespace reelwright::sfv {

// Bytes per read; one buffer of this size serves a whole computation.
inline constexpr std::size_t kChecksumBlockSize = 65536;

// The checksum of the file at `path` in the kind's text form: CRC-32 as 8
// upper-case hexadecimal digits, MD5 and SHA-1 as lower-case hexadecimal.
// The whole file is read, whatever its size. Fails with the system's error
// text when the file cannot be opened or a read fails (a folder fails on its
// first read). Blocks: run it on the blocking pool.
[[nodiscard]] Result<std::string> compute_checksum(std::string_view path, ChecksumKind kind);

struct AllChecksums {
  std::string crc32;
  std::string md5;
  std::string sha1;
};

// All three checksums of the file at `path` from one read of it: the three
// digests consume the same blocks side by side, so the cost is about that of
// MD5 alone. Failures as for compute_checksum. Blocks: run it on the
// blocking pool; may use one helper thread of its own for large files.
[[nodiscard]] Result<AllChecksums> compute_all_checksums(std::string_view path);

}  // namespace reelwright::sfv
