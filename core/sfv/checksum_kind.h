// Which checksum a file or checksum file carries.
#pragma once

#include <string_view>

namespace reelwright::sfv {

// Declared in the order the page and the stores list them.
enum class ChecksumKind { Crc32, Md5, Sha1 };

// "crc32", "md5" or "sha1": the kind's JSON value.
[[nodiscard]] std::string_view checksum_kind_name(ChecksumKind kind);

// The conventional extension of the kind's checksum file, without the dot:
// "sfv", "md5" or "sha1".
[[nodiscard]] std::string_view checksum_kind_extension(ChecksumKind kind);

}  // namespace reelwright::sfv
