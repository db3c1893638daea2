// Checksum files come from anywhere: any bytes must parse without a fault,
// and every entry must keep the shape the verifier relies on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sfv/checksum_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace reelwright::sfv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (ChecksumKind kind : {ChecksumKind::Crc32, ChecksumKind::Md5, ChecksumKind::Sha1}) {
    for (const ChecksumEntry& entry : parse_checksum_file(text, kind)) {
      if (entry.name.empty() || entry.checksum.empty()) __builtin_trap();
      if (entry.name.find('\n') != std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
