// Which checksum a file or checksum file carries.
#pragma once

#include <string_view>

#include "core/common/spelling.h"

namespace reelwright::sfv {

// Declared in the order the page and the stores list them.
enum class ChecksumKind { Crc32, Md5, Sha1 };

// The kind's JSON value.
inline constexpr Spelling<ChecksumKind> kChecksumKindSpellings[] = {
    {"crc32", ChecksumKind::Crc32}, {"md5", ChecksumKind::Md5}, {"sha1", ChecksumKind::Sha1}};

// The conventional extension of the kind's checksum file, without the dot:
// "sfv", "md5" or "sha1".
[[nodiscard]] std::string_view checksum_kind_extension(ChecksumKind kind);

}  // namespace reelwright::sfv
