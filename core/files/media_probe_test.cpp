#include "core/files/media_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::files {
namespace {

using namespace std::string_literals;

const std::filesystem::path kFixtures =
    std::filesystem::path(REELWRIGHT_SOURCE_DIR) / "core" / "files" / "testdata";

// Every committed fixture, probed by the rules; sizes and durations match
// what mediainfo reports for the same files. Where its names differ, the
// rules' table wins (MP3 in MP4 is an "mp4a" entry, so "AAC").
TEST(MediaProbe, FixturesProbeToTheRulesValues) {
  struct Case {
    const char* file;
    std::optional<double> seconds;
    std::optional<std::uint32_t> width, height;
    std::optional<double> fps;
    std::optional<std::string> video, audio;
    const char* container;
    std::optional<std::string> duration;
  } cases[] = {
      {"h264_aac.mp4", 1.001, 64, 48, 23, "H.264", "AAC", "MP4", "0:01"},
      {"h265_ac3.mp4", 0.411, 64, 48, 25, "H.265", {}, "MP4", "0:00"},
      {"vp9_opus.mp4", 0.4, 64, 48, 25, "VP9", {}, "MP4", "0:00"},
      {"av1_mp3.mp4", 0.4, 64, 48, 25, {}, "AAC", "MP4", "0:00"},
      {"h264_text.mp4", 0.4, 64, 48, 25, "H.264", {}, "MP4", "0:00"},
      {"two_audio.mp4", 0.411, 64, 48, 25, "H.264", "AAC", "MP4", "0:00"},
      {"moov_end.mp4", 0.4, 64, 48, 25, "H.264", "AAC", "MP4", "0:00"},
      // The muxer leaves the movie and media durations 0 in a fragmented
      // file, so the rules give neither a duration nor a frame rate.
      {"fragmented.mp4", {}, 64, 48, {}, "H.264", "AAC", "MP4", {}},
      {"h264_720p.mov", 0.2, 1280, 720, 25, "H.264", {}, "MP4", "0:00"},
      {"h264_ac3_dts.mkv", 0.416, 64, 48, {}, "H.264", "AC3", "Matroska", "0:00"},
      {"h265_eac3.mkv", 0.416, 64, 48, {}, "H.265", "E-AC3", "Matroska", "0:00"},
      {"av1_flac.mkv", 0.4, 64, 48, {}, "AV1", "FLAC", "Matroska", "0:00"},
      {"h264_mp3_text.mkv", 0.54, 64, 48, {}, "H.264", "MP3", "Matroska", "0:01"},
      {"pcm_aac.mkv", 0.511992, {}, {}, {}, {}, "A_PCM/INT/LIT", "Matroska", "0:01"},
      {"vp9_opus.webm", 0.407, 64, 48, {}, "VP9", "Opus", "Matroska", "0:00"},
      {"vp8_vorbis.webm", 0.432, 64, 48, {}, "VP8", "Vorbis", "Matroska", "0:00"},
      // Written to a pipe: unknown-size segment, no duration.
      {"streamed.mkv", {}, 64, 48, {}, "H.264", "Opus", "Matroska", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto path = kFixtures / c.file;
    MediaProbeInfo p = probe_media_file(path.string());
    EXPECT_EQ(p.file_size_bytes, std::filesystem::file_size(path));
    ASSERT_EQ(p.duration_seconds.has_value(), c.seconds.has_value());
    if (c.seconds) {
      EXPECT_NEAR(*p.duration_seconds, *c.seconds, 1e-6);
    }
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.frame_rate, c.fps);
    EXPECT_EQ(p.video_codec, c.video);
    EXPECT_EQ(p.audio_codec, c.audio);
    EXPECT_EQ(p.container, c.container);
    EXPECT_EQ(p.resolution, c.height ? std::optional(resolution_class(*c.height)) : std::nullopt);
    EXPECT_EQ(p.duration, c.duration);
    EXPECT_EQ(p.file_size, media_size_text(p.file_size_bytes));
  }
}

TEST(MediaProbe, TheExtensionChoosesTheReader) {
  testing::TempDir dir;
  auto mp4 = kFixtures / "h264_aac.mp4";
  struct Case {
    const char* name;
    const char* container;
  } cases[] = {
      {"clip.MP4", "MP4"},        {"clip.m4v", "MP4"},   {"clip.Mov", "MP4"},
      {"clip.avi", nullptr},      {"clip", nullptr},     {".mp4", nullptr},
      {"clip.mp4.", nullptr},     {"clip.mkv", nullptr},  // an MP4 is no Matroska file
      {"clip.\xFF\x66", nullptr},
  };
  for (const auto& c : cases) {
    auto target = dir.path() / c.name;
    std::filesystem::copy_file(mp4, target);
    MediaProbeInfo p = probe_media_file(target.string());
    EXPECT_EQ(p.container, c.container ? std::optional<std::string>(c.container) : std::nullopt)
        << c.name;
    EXPECT_EQ(p.file_size_bytes, std::filesystem::file_size(mp4)) << c.name;
    if (!c.container) {
      EXPECT_FALSE(p.duration_seconds || p.width || p.height || p.frame_rate || p.video_codec ||
                   p.audio_codec || p.resolution || p.duration)
          << c.name;
    }
  }
}

TEST(MediaProbe, UnreadableFilesGiveOnlyTheirSize) {
  testing::TempDir dir;
  MediaProbeInfo missing = probe_media_file((dir.path() / "gone.mkv").string());
  EXPECT_EQ(missing.file_size_bytes, 0u);
  EXPECT_EQ(missing.file_size, "0 B");
  EXPECT_EQ(missing.container, std::nullopt);

  auto fake = dir.write("fake.mkv", "this is a text file, not a video");
  MediaProbeInfo text = probe_media_file(fake.string());
  EXPECT_EQ(text.file_size_bytes, 32u);
  EXPECT_EQ(text.file_size, "32 B");
  EXPECT_EQ(text.container, std::nullopt);

  // A folder named like a video: metadata but nothing to read.
  std::filesystem::create_directory(dir.path() / "folder.mp4");
  EXPECT_EQ(probe_media_file((dir.path() / "folder.mp4").string()).container, std::nullopt);
}

// A pipe named like a video would keep a plain open waiting for a writer
// for ever; a device has no header either. Neither is opened for reading.
TEST(MediaProbe, OnlyRegularFilesAreReadAndAPipeNeverBlocks) {
  testing::TempDir dir;
  const auto pipe = dir.path() / "pipe.mkv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.mp4");
  for (const char* name : {"pipe.mkv", "zero.mp4"}) {
    const std::string path = (dir.path() / name).string();
    auto probe = std::async(std::launch::async, [&] { return probe_media_file(path); });
    const bool answered = probe.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) {
      // Lets a probe stuck in its open go, so the test can end.
      const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(answered) << name;
    const MediaProbeInfo info = probe.get();
    EXPECT_EQ(info.file_size, "0 B") << name;
    EXPECT_EQ(info.container, std::nullopt) << name;
  }
}

TEST(MediaProbe, MovieTimeScaleZeroKeepsTracks) {
  // The fixture's movie header time scale patched to 0.
  std::ifstream in(kFixtures / "h264_aac.mp4", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = bytes.find("mvhd");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + 4 + 12, 4, "\0\0\0\0"s);
  testing::TempDir dir;
  MediaProbeInfo p = probe_media_file(dir.write("zero.mp4", bytes).string());
  EXPECT_EQ(p.duration_seconds, std::nullopt);
  EXPECT_EQ(p.duration, std::nullopt);
  EXPECT_EQ(p.container, "MP4");
  EXPECT_EQ(p.video_codec, "H.264");
  EXPECT_EQ(p.frame_rate, 23.0);
}

TEST(MediaProbe, SizeTexts) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.2 KB"},        // exactly halfway: the even digit
      {1331, "1.3 KB"},        // 1.2998...
      {1048575, "1024.0 KB"},  // the unit is chosen before rounding
      {1572864, "1.5 MB"},
      {3ull << 30, "3.0 GB"},
      {5ull << 40, "5.0 TB"},
      {2048ull << 40, "2048.0 TB"},  // no unit beyond TB
      {UINT64_MAX, "16777216.0 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_size_text(c.bytes), c.text) << c.bytes;
}

TEST(MediaProbe, DurationTexts) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00"},           {0.4, "0:00"},
      {0.5, "0:01"},         {59.4, "0:59"},
      {59.5, "1:00"},        {3599.4, "59:59"},
      {3599.5, "1:00:00"},   {7384, "2:03:04"},
      {360000, "100:00:00"}, {1e30, "5124095576030431:00:15"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_duration_text(c.seconds), c.text) << c.seconds;
}

TEST(MediaProbe, ResolutionClassesByHeight) {
  struct Case {
    std::uint32_t height;
    const char* cls;
  } cases[] = {
      {2160, "2160p"}, {2000, "2160p"}, {1999, "1080p"}, {1080, "1080p"}, {1000, "1080p"},
      {999, "720p"},   {800, "720p"},   {720, "720p"},   {700, "720p"},   {699, "576p"},
      {576, "576p"},   {540, "576p"},   {539, "480p"},   {400, "480p"},   {399, "SD"},
      {360, "SD"},     {1, "SD"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolution_class(c.height), c.cls) << c.height;
}

}  // namespace
}  // namespace reelwright::files
