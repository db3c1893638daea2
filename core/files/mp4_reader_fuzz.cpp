// Any bytes: the reader answers a header or an error, never reads out of
// bounds, and the frame-rate arithmetic stays defined.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/files/mp4_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reelwright::files::MemoryByteSource source(
      std::as_bytes(std::span(reinterpret_cast<const char*>(data), size)));
  auto header = reelwright::files::read_mp4_header(source);
  if (header) {
    for (const auto& track : header->tracks) (void)reelwright::files::mp4_track_frame_rate(track);
  }
  return 0;
}
