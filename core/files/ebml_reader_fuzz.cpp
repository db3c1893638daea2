// Any bytes: the reader answers a header or an error, never reads out of
// bounds and never loops.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/files/ebml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reelwright::files::MemoryByteSource source(
      std::as_bytes(std::span(reinterpret_cast<const char*>(data), size)));
  (void)reelwright::files::read_matroska_header(source);
  return 0;
}
