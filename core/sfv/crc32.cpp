#include "core/sfv/crc32.h"

#include <isa-l/crc.h>

namespace reelwright::sfv {

std::uint32_t crc32_extend(std::uint32_t crc, std::span<const std::byte> data) {
  // The reflected IEEE CRC with zlib's pre- and post-inversion, which is what
  // .sfv files carry; ISA-L picks the carry-less-multiply path at run time.
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace reelwright::sfv
