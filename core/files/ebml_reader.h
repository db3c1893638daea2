// Header reader for Matroska and WebM files (EBML): the EBML header, the
// segment information and the track entries. Follows the segment's seek index
// when the tracks lie beyond the first cluster, copes with unknown-size
// segments and clusters, and never reads cluster contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/files/byte_source.h"

namespace reelwright::files {

struct MatroskaTrack {
  bool has_video = false;  // carries video settings
  bool has_audio = false;  // carries audio settings
  // As stored, up to the first zero byte; none when the entry has none.
  std::optional<std::string> codec_id;
  // 0 when absent or too large for 32 bits.
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
};

struct MatroskaHeader {
  // Duration x timestamp scale, in whole nanoseconds (saturating); none when
  // the segment information has no usable duration (absent, negative or not
  // a finite number).
  std::optional<std::uint64_t> duration_ns;
  std::vector<MatroskaTrack> tracks;  // in file order
};

// At most this many tracks are kept, and codec identifiers longer than
// kMatroskaMaxCodecId bytes are treated as absent, so a hostile file cannot
// make the reader allocate without bound.
inline constexpr std::size_t kMatroskaMaxTracks = 1024;
inline constexpr std::size_t kMatroskaMaxCodecId = 4096;

// Fails when the source does not start with an EBML header of a Matroska or
// WebM document, has no segment or no segment information, or when an element
// that is read is malformed or runs past its parent.
[[nodiscard]] Result<MatroskaHeader> read_matroska_header(ByteSource& source);

}  // namespace reelwright::files
