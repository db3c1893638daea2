// Header reader for ISO base media files (MP4, M4V, QuickTime MOV): the movie
// header and, per track, what the media probe shows. Reads only the boxes it
// needs through an 8,192-byte window; sample tables and media data are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/files/byte_source.h"

namespace reelwright::files {

enum class Mp4SampleEntry { kNone, kAvc1, kHev1, kVp09, kMp4a, kTx3g };

struct Mp4Track {
  std::uint32_t track_id = 0;
  // The media handler's four letters ("vide", "soun", ...); empty without one.
  std::string handler_type;
  // The AVC sample entry's picture size when there is one, else the integer
  // part of the track header's width and height.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t media_timescale = 0;
  std::uint64_t media_duration = 0;
  // The sample size box's count, or in a fragmented file the sum of the
  // track's fragment runs (summed in 64 bits, so it cannot wrap).
  std::uint64_t sample_count = 0;
  // The first of avc1, hev1, vp09, mp4a, tx3g (in that order) among the
  // track's sample entries; kNone when it has none of them.
  Mp4SampleEntry sample_entry = Mp4SampleEntry::kNone;
};

struct Mp4Header {
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
  bool fragmented = false;       // at least one movie fragment box was found
  std::vector<Mp4Track> tracks;  // in file order
};

// At most this many tracks are kept; later ones are ignored, so a hostile
// file cannot make the reader allocate without bound.
inline constexpr std::size_t kMp4MaxTracks = 1024;

// Reads the box structure of `source`. Fails when there is no movie box, or
// when the movie box or a box inside it is malformed or runs past its parent.
// Top-level boxes after a readable movie box that are cut short (a truncated
// download) end the walk without failing.
[[nodiscard]] Result<Mp4Header> read_mp4_header(ByteSource& source);

// Frames per second in whole-number arithmetic: sample count x 1000 divided by
// the media duration in whole milliseconds (through whole microseconds). 0 for
// a time scale of 0 or a duration under one millisecond. Cannot overflow.
[[nodiscard]] double mp4_track_frame_rate(const Mp4Track& track);

}  // namespace reelwright::files
