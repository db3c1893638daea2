/*
 * Probes a video file for its size, length, picture and codecs, filling one MediaProbeInfo on the
 * way. The file's metadata comes first and gives the size; then the extension picks the MP4 or
 * Matroska reader, which writes what its header holds into the shared struct. The resolution class
 * and the duration text are derived last, from the height and seconds the reader left there. A
 * step that fails leaves its fields absent and raises no error.
 */
#include "core/files/media_probe.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "core/files/byte_source.h"
#include "core/files/ebml_reader.h"
#include "core/files/mp4_reader.h"
#include "core/platform/file_identity.h"
#include "core/platform/path_text.h"

namespace reelwright::files {

namespace {

enum class Reader { kNone, kMp4, kMatroska };

// The extension alone decides, not the content: "Film.MKV" is lowered to "mkv" and goes to
// Matroska. One that is missing or not valid UTF-8 picks no reader.
Reader reader_for(std::string_view path) {
  auto ext = platform::path_extension(path);
  if (!ext || !platform::is_valid_utf8(*ext)) return Reader::kNone;
  std::string lower(*ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (lower == "mp4" || lower == "m4v" || lower == "mov") return Reader::kMp4;
  if (lower == "mkv" || lower == "webm") return Reader::kMatroska;
  return Reader::kNone;
}

// An entry of kNone gives no name, which lets the caller keep a codec found on another track.
std::optional<std::string> mp4_codec_name(Mp4SampleEntry entry) {
  switch (entry) {
    case Mp4SampleEntry::kAvc1:
      return "H.264";
    case Mp4SampleEntry::kHev1:
      return "H.265";
    case Mp4SampleEntry::kVp09:
      return "VP9";
    case Mp4SampleEntry::kMp4a:
      return "AAC";
    case Mp4SampleEntry::kTx3g:
      return "Text";
    case Mp4SampleEntry::kNone:
      break;
  }
  return std::nullopt;
}

std::string matroska_codec_name(const std::string& id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kNames{{
      {"V_MPEG4/ISO/AVC", "H.264"},
      {"V_MPEGH/ISO/HEVC", "H.265"},
      {"V_MPEG4/ISO/ASP", "XviD"},
      {"V_VP9", "VP9"},
      {"V_VP8", "VP8"},
      {"V_AV1", "AV1"},
      {"A_AAC", "AAC"},
      {"A_AAC/MPEG4/LC", "AAC"},
      {"A_AC3", "AC3"},
      {"A_EAC3", "E-AC3"},
      {"A_DTS", "DTS"},
      {"A_FLAC", "FLAC"},
      {"A_OPUS", "Opus"},
      {"A_TRUEHD", "TrueHD"},
      {"A_VORBIS", "Vorbis"},
      {"A_MPEG/L3", "MP3"},
  }};
  // The whole id must match, hence the separate row for "A_AAC/MPEG4/LC". An id not in the table
  // is shown as it stands.
  for (const auto& [from, to] : kNames) {
    if (id == from) return std::string(to);
  }
  return id;
}

void probe_mp4(std::string_view path, MediaProbeInfo& info) {
  auto source = FileByteSource::open(path);
  if (!source) return;
  auto header = read_mp4_header(*source);
  if (!header) return;
  // A zero timescale would divide by zero, so the duration stays absent.
  if (header->timescale != 0) {
    // 128 bits: a 64-bit duration times 1000 does not fit in 64.
    using u128 = unsigned __int128;
    // Whole milliseconds, rounded down: a duration of 90500 at timescale 600 gives 150833 ms, so
    // 150.833 s. A result of 0 ms counts as unknown.
    u128 ms = u128(header->duration) * 1000u / header->timescale;
    if (ms != 0) info.duration_seconds = double(ms / 1000u) + double(ms % 1000u) / 1000.0;
  }
  bool have_audio = false;
  for (const Mp4Track& track : header->tracks) {
    auto codec = mp4_codec_name(track.sample_entry);
    // A later video track overwrites an earlier one, but only in the fields it knows. For sound,
    // the first track with a named codec wins.
    if (track.handler_type == "vide") {
      // Both sides are set together or not at all, which keeps the pair's rule in MediaProbeInfo.
      if (track.width != 0 && track.height != 0) {
        info.width = track.width;
        info.height = track.height;
      }
      if (double fps = mp4_track_frame_rate(track); fps > 0) info.frame_rate = fps;
      if (codec) info.video_codec = codec;
    } else if (track.handler_type == "soun" && !have_audio && codec) {
      info.audio_codec = codec;
      have_audio = true;
    }
  }
  info.container = "MP4";
}

void probe_matroska(std::string_view path, MediaProbeInfo& info) {
  auto source = FileByteSource::open(path);
  if (!source) return;
  auto header = read_matroska_header(*source);
  if (!header) return;
  if (header->duration_ns) {
    std::uint64_t ns = *header->duration_ns;
    // Whole seconds and the remainder are converted apart: 5400500000000 ns becomes 5400 + 0.5.
    info.duration_seconds = double(ns / 1'000'000'000u) + double(ns % 1'000'000'000u) / 1e9;
  }
  bool have_audio = false;
  for (const MatroskaTrack& track : header->tracks) {
    std::optional<std::string> codec;
    if (track.codec_id) codec = matroska_codec_name(*track.codec_id);
    if (track.has_video) {
      if (track.pixel_width != 0 && track.pixel_height != 0) {
        info.width = track.pixel_width;
        info.height = track.pixel_height;
      }
      // Assigned even when the track has no codec id, so the last video track decides.
      info.video_codec = std::move(codec);
    } else if (track.has_audio && !have_audio) {
      // The first audio track settles the codec, even if it names none.
      info.audio_codec = std::move(codec);
      have_audio = true;
    }
  }
  info.container = "Matroska";
}

}  // namespace

MediaProbeInfo probe_media_file(std::string_view path_bytes) {
  MediaProbeInfo info;
  // A path holding a NUL fails: cut short at the system, it names another file.
  const auto found = platform::metadata(path_bytes);
  if (found) info.file_size_bytes = found->size;
  // Set before any return, so the text is there even for a file that was not found: "0 B".
  info.file_size = media_size_text(info.file_size_bytes);
  // Only a regular file has a header to read: a pipe would never answer.
  if (!found || !found->is_regular()) return info;

  switch (reader_for(path_bytes)) {
    case Reader::kMp4:
      probe_mp4(path_bytes, info);
      break;
    case Reader::kMatroska:
      probe_matroska(path_bytes, info);
      break;
    case Reader::kNone:
      return info;
  }
  // Must follow the readers, which supply the height and the seconds.
  if (info.height) info.resolution = resolution_class(*info.height);
  if (info.duration_seconds) info.duration = media_duration_text(*info.duration_seconds);
  return info;
}

std::string media_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr std::array<std::string_view, 4> kUnits{"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so huge sizes stay in TB. 1572864 bytes go through 1536 KB to "1.5
  // MB".
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  // fmt rounds an exact tie to the even digit, as the display wants.
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::string media_duration_text(double seconds) {
  double rounded = std::round(seconds);  // halves away from zero
  std::uint64_t total = 0;
  // Converting a double of 2^64 or more to 64 bits is undefined, so it is capped first. Negative
  // values and NaN fail both tests and give 0.
  if (rounded >= 18446744073709551616.0) {
    total = UINT64_MAX;
  } else if (rounded > 0) {
    total = static_cast<std::uint64_t>(rounded);
  }
  // Tested after rounding: 3599.5 becomes 3600 and reads "1:00:00", while 3725 reads "1:02:05".
  if (total >= 3600)
    return fmt::format("{}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

std::string resolution_class(std::uint32_t height) {
  // Each bound lies below the height it names, so a cropped picture keeps its class: 1040 lines
  // give "1080p", 804 give "720p".
  if (height >= 2000) return "2160p";
  if (height >= 1000) return "1080p";
  if (height >= 700) return "720p";
  if (height >= 540) return "576p";
  if (height >= 400) return "480p";
  return "SD";
}

}  // namespace reelwright::files
