// What a video file's container header says: size, duration, picture size,
// frame rate, codecs, and their display texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reelwright::files {

struct MediaProbeInfo {
  std::uint64_t file_size_bytes = 0;
  std::optional<double> duration_seconds;
  // Width and height are both present or both absent.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<double> frame_rate;  // MP4 only, a whole number
  std::optional<std::string> video_codec;
  std::optional<std::string> audio_codec;
  std::optional<std::string> container;   // "MP4" or "Matroska"
  std::optional<std::string> resolution;  // "SD", "480p", ... "2160p"
  std::optional<std::string> duration;    // "m:ss" or "h:mm:ss"
  std::string file_size;                  // "1.5 MB"; always set
};

// Probes the file at `path` (its bytes, as the file system takes them). Never
// fails: whatever cannot be learned is absent; a missing or unreadable file
// has size 0. Only ".mp4", ".m4v", ".mov", ".mkv" and ".webm" files (any
// letter case) are opened; only their headers are read.
// Blocks on file reads: run it on the blocking pool.
[[nodiscard]] MediaProbeInfo probe_media_file(std::string_view path);

// "1023 B", "1.0 KB", ... "1.5 TB": binary units, one decimal, ties to even.
[[nodiscard]] std::string media_size_text(std::uint64_t bytes);

// The seconds rounded half away from zero, as "m:ss", or "h:mm:ss" from one
// hour on.
[[nodiscard]] std::string media_duration_text(double seconds);

// The resolution class of a picture height.
[[nodiscard]] std::string resolution_class(std::uint32_t height);

}  // namespace reelwright::files
