/*
 * Maps each checksum kind to its file extension; the return after the switch covers values outside
 * the enumeration.
 */
#include "core/sfv/checksum_kind.h"

namespace reelwright::sfv {

std::string_view checksum_kind_extension(ChecksumKind kind) {
  switch (kind) {
    case ChecksumKind::Crc32:
      return "sfv";
    case ChecksumKind::Md5:
      return "md5";
    case ChecksumKind::Sha1:
      return "sha1";
  }
  return "sfv";
}

}  // namespace reelwright::sfv
