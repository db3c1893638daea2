/*
 * Tests read_mp4_header and mp4_track_frame_rate on files assembled in memory, with no fixtures.
 * Small helpers each return the bytes of a box whose size is taken from its body, so nested calls
 * build a well-formed tree. Broken input is made by writing a size by hand, cutting a string short
 * or leaving fields out. The read() helper runs the reader over the finished bytes, and the tests
 * then compare the header fields or expect a failure.
 */
#include "core/files/mp4_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace reelwright::files {
namespace {

using namespace std::string_literals;

// Big-endian field writers for building boxes by hand.
std::string u16(std::uint32_t v) { return {char(v >> 8), char(v)}; }
// The high half goes first: 0x200 becomes the bytes 00 00 02 00.
std::string u32(std::uint32_t v) { return u16(v >> 16) + u16(v & 0xFFFF); }
std::string u64(std::uint64_t v) { return u32(std::uint32_t(v >> 32)) + u32(std::uint32_t(v)); }
// The size counts the 8 header bytes as well as the body, so an empty body gives a valid 8-byte
// box. `type` must be four characters long, or the size will not match.
std::string box(std::string_view type, const std::string& body) {
  return u32(std::uint32_t(8 + body.size())) + std::string(type) + body;
}
// The version byte and three zero flag bytes. The s suffix matters: as a plain C string, the zeros
// would end the literal at once and add nothing.
std::string full(std::uint8_t version) { return std::string(1, char(version)) + "\0\0\0"s; }

// Version 0 cuts the duration to 32 bits, so larger values need version 1. The 80 zero bytes fill
// the rest of the box, which the reader does not look at.
std::string mvhd(std::uint32_t scale, std::uint64_t duration, int version = 0) {
  std::string times = version == 1 ? u64(0) + u64(0) + u32(scale) + u64(duration)
                                   : u32(0) + u32(0) + u32(scale) + u32(std::uint32_t(duration));
  return box("mvhd", full(std::uint8_t(version)) + times + std::string(80, '\0'));
}
std::string mdhd(std::uint32_t scale, std::uint64_t duration, int version = 0) {
  std::string times = version == 1 ? u64(0) + u64(0) + u32(scale) + u64(duration)
                                   : u32(0) + u32(0) + u32(scale) + u32(std::uint32_t(duration));
  return box("mdhd", full(std::uint8_t(version)) + times + u32(0));
}
// Builds version 0 only. The 0x8000 adds half a pixel to the width, so a reader that rounded up or
// kept the fraction would not return `w`.
std::string tkhd(std::uint32_t id, std::uint32_t w, std::uint32_t h) {
  return box("tkhd", full(0) + u32(0) + u32(0) + u32(id) + u32(0) + u32(0) + std::string(52, '\0') +
                         u32(w << 16 | 0x8000) + u32(h << 16));
}
// The type lands at byte 8 of the content, where read_media picks it up.
std::string hdlr(std::string_view type) {
  return box("hdlr", full(0) + u32(0) + std::string(type) + std::string(12, '\0') + "x"s + '\0');
}
// The 24 zero bytes put the width at 24 and the height at 26, the offsets the reader uses for
// avc1.
std::string visual_entry(std::string_view type, std::uint32_t w, std::uint32_t h) {
  return box(type, std::string(24, '\0') + u16(w) + u16(h) + std::string(50, '\0'));
}
// The count is passed separately and is not checked against `entries`; entries past it are ignored
// by the reader.
std::string stsd(const std::string& entries, std::uint32_t count) {
  return box("stsd", full(0) + u32(count) + entries);
}
std::string stsz(std::uint32_t count) { return box("stsz", full(0) + u32(0) + u32(count)); }
// Declares exactly one sample entry. `w` and `h` go into the track header, not into the entry, so
// a test can make the two disagree.
std::string trak(std::uint32_t id, std::string_view handler, const std::string& entries,
                 std::uint32_t samples, std::uint32_t scale, std::uint64_t duration,
                 std::uint32_t w = 0, std::uint32_t h = 0) {
  return box(
      "trak",
      tkhd(id, w, h) + box("mdia", mdhd(scale, duration) + hdlr(handler) +
                                       box("minf", box("stbl", stsd(entries, 1) + stsz(samples)))));
}
// A track holding only a sample table.
std::string bare_trak(const std::string& stbl_body) {
  return box("trak", box("mdia", box("minf", box("stbl", stbl_body))));
}
// Holds one track fragment with one run. The run carries only its sample count, without the
// per-sample fields, because the reader stops after the count.
std::string moof(std::uint32_t track, std::uint32_t samples) {
  return box("moof",
             box("mfhd", full(0) + u32(1)) + box("traf", box("tfhd", full(0) + u32(track)) +
                                                             box("trun", full(0) + u32(samples))));
}

// The header owns its strings and tracks, so it stays valid after the local source is gone.
Result<Mp4Header> read(const std::string& bytes) {
  MemoryByteSource source(std::as_bytes(std::span(bytes.data(), bytes.size())));
  return read_mp4_header(source);
}

// A leading box the reader has to step over to reach the movie box.
const std::string kFtyp = box("ftyp", "isom"s + u32(0x200) + "isomavc1");

TEST(Mp4Reader, ReadsMovieAndTracksInFileOrder) {
  std::string file =
      kFtyp + box("moov", mvhd(1000, 5000) +
                              trak(1, "vide", visual_entry("avc1", 1920, 1080), 120, 24000, 120120,
                                   1280, 720) +
                              trak(2, "soun", box("mp4a", std::string(28, '\0')), 240, 48000, 0) +
                              trak(3, "vide", visual_entry("hvc1", 0, 0), 7, 600, 600, 640, 360));
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->timescale, 1000u);
  EXPECT_EQ(h->duration, 5000u);
  EXPECT_FALSE(h->fragmented);
  ASSERT_EQ(h->tracks.size(), 3u);
  // The AVC entry's size wins over the track header's.
  EXPECT_EQ(h->tracks[0].handler_type, "vide");
  EXPECT_EQ(h->tracks[0].width, 1920u);
  EXPECT_EQ(h->tracks[0].height, 1080u);
  EXPECT_EQ(h->tracks[0].sample_entry, Mp4SampleEntry::kAvc1);
  // Comes from the sample size box, since the file has no fragments.
  EXPECT_EQ(h->tracks[0].sample_count, 120u);
  EXPECT_EQ(h->tracks[1].handler_type, "soun");
  EXPECT_EQ(h->tracks[1].sample_entry, Mp4SampleEntry::kMp4a);
  // Another entry: the integer part of the track header's size, no codec.
  EXPECT_EQ(h->tracks[2].width, 640u);
  EXPECT_EQ(h->tracks[2].height, 360u);
  // hvc1 is not among the types the reader looks for, unlike hev1.
  EXPECT_EQ(h->tracks[2].sample_entry, Mp4SampleEntry::kNone);
}

// The tx3g entry is first in the file, yet hev1 wins by priority. The declared count must be 2:
// with 1 the hev1 entry would be ignored. The track also has no header, which the reader accepts.
TEST(Mp4Reader, SampleEntriesAreCheckedInTableOrder) {
  std::string entries = box("tx3g", std::string(40, '\0')) + visual_entry("hev1", 1, 1);
  std::string file = box("moov", mvhd(1, 1) + bare_trak(stsd(entries, 2)));
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  ASSERT_EQ(h->tracks.size(), 1u);
  EXPECT_EQ(h->tracks[0].sample_entry, Mp4SampleEntry::kHev1);
}

// The durations are multiples of 2^32, so their low words are zero and a reader taking only 32
// bits could not return the right value.
TEST(Mp4Reader, VersionOneHeadersAndLargeSizes) {
  std::string tkhd_v1 = box("tkhd", full(1) + u64(0) + u64(0) + u32(9) + u32(0) + u64(0) +
                                        std::string(52, '\0') + u32(720 << 16) + u32(576 << 16));
  std::string moov_body =
      mvhd(90000, 0x1'0000'0000ull * 3, 1) +
      box("trak", tkhd_v1 + box("mdia", mdhd(48000, 0x2'0000'0000ull, 1) + hdlr("vide")));
  // A 64-bit size on the movie box itself.
  std::string file = kFtyp + u32(1) + "moov" + u64(16 + moov_body.size()) + moov_body;
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->timescale, 90000u);
  EXPECT_EQ(h->duration, 0x1'0000'0000ull * 3);
  ASSERT_EQ(h->tracks.size(), 1u);
  EXPECT_EQ(h->tracks[0].track_id, 9u);
  EXPECT_EQ(h->tracks[0].width, 720u);
  EXPECT_EQ(h->tracks[0].height, 576u);
  EXPECT_EQ(h->tracks[0].media_timescale, 48000u);
  EXPECT_EQ(h->tracks[0].media_duration, 0x2'0000'0000ull);
}

// The sample size boxes say 0, so the counts can only come from the runs. The first fragment
// precedes the movie box and must be held until the tracks are known.
TEST(Mp4Reader, SumsFragmentRunsWhereverTheyLie) {
  std::string movie =
      box("moov", mvhd(1000, 0) + trak(1, "vide", visual_entry("avc1", 64, 48), 0, 1000, 2000) +
                      trak(2, "soun", box("mp4a", std::string(28, '\0')), 0, 1000, 2000));
  // A fragment before the movie box, one with two runs, and one for track 2.
  std::string two_runs =
      box("moof", box("traf", box("tfhd", full(0) + u32(1)) + box("trun", full(0) + u32(10)) +
                                  box("trun", full(0) + u32(5))));
  std::string file = kFtyp + moof(1, 20) + movie + two_runs + box("mdat", "xxxx") + moof(2, 7);
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_TRUE(h->fragmented);
  // 20 from the first fragment, plus 10 and 5 from the two runs.
  EXPECT_EQ(h->tracks[0].sample_count, 35u);
  EXPECT_EQ(h->tracks[1].sample_count, 7u);
  // 2000 ticks at 1000 per second are 2000 ms, and 35 x 1000 / 2000 = 17.5 is cut to 17.
  EXPECT_EQ(mp4_track_frame_rate(h->tracks[0]), 17.0);
}

// The expected total is 8,589,934,590, about twice what 32 bits can hold.
TEST(Mp4Reader, RunCountsBeyond32BitsDoNotWrap) {
  std::string movie =
      box("moov", mvhd(1, 0) + trak(1, "vide", visual_entry("avc1", 64, 48), 0, 1, 1));
  std::string file = movie + moof(1, 0xFFFFFFFF) + moof(1, 0xFFFFFFFF);
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->tracks[0].sample_count, 2ull * 0xFFFFFFFF);
}

TEST(Mp4Reader, FrameRateArithmetic) {
  struct Case {
    std::uint32_t scale;
    std::uint64_t duration;
    std::uint64_t samples;
    double fps;
  } cases[] = {
      {24000, 24024, 24, 23},  // 23.976 fps reads as 23
      {12800, 5120, 10, 25},
      {0, 1000, 10, 0},         // time scale 0: no rate
      {1000, 0, 10, 0},         // no duration: no rate
      {1'000'000, 999, 10, 0},  // under one millisecond
      // Products far beyond 64 bits still divide exactly.
      {1, UINT64_MAX, UINT64_MAX, 1},
      {1'000'000'000, UINT64_MAX, UINT64_MAX, 1e9},
  };
  // The second case works out as 5120 / 12800 = 0.4 s, or 400 ms, and 10 x 1000 / 400 = 25. Exact
  // comparison is fine because the results are whole numbers.
  for (const auto& c : cases) {
    Mp4Track t;
    t.media_timescale = c.scale;
    t.media_duration = c.duration;
    t.sample_count = c.samples;
    EXPECT_EQ(mp4_track_frame_rate(t), c.fps) << c.scale << " " << c.duration;
  }
}

// The mdat box claims 1,000,000 bytes but only three follow its header. It overruns the file,
// which ends the walk after the movie has been read.
TEST(Mp4Reader, TruncatedMediaDataAfterTheMovieStillReads) {
  std::string file = kFtyp + box("moov", mvhd(600, 1200)) + u32(1'000'000) + "mdat" + "abc";
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->duration, 1200u);
}

TEST(Mp4Reader, RejectsBrokenStructure) {
  std::string good_moov = box("moov", mvhd(1000, 1000));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no movie box", kFtyp + box("mdat", "data")},
      {"not a box file", "RIFF\x10\0\0\0AVI LIST"s},
      {"movie box cut short", kFtyp + good_moov.substr(0, good_moov.size() - 4)},
      {"child past its parent", box("moov", u32(200) + "mvhd" + std::string(20, '\0'))},
      {"size below header", kFtyp + u32(4) + "moov"},
      {"64-bit size below header", u32(1) + "moov" + u64(8)},
      {"no movie header", box("moov", box("trak", ""))},
      {"short movie header", box("moov", box("mvhd", full(0) + u32(0)))},
      {"short track header", box("moov", mvhd(1, 1) + box("trak", box("tkhd", full(0))))},
      {"short AVC entry", box("moov", mvhd(1, 1) + bare_trak(stsd(box("avc1", "ab"), 1)))},
      {"size 0 movie box with a short header", u32(0) + "moov" + box("mvhd", full(0) + u32(0))},
  };
  // Only the failure is checked, not its message, so a case may fail for another reason than its
  // name says. "RIFF", for example, reads as a huge size; that box overruns and the walk ends with
  // no movie box.
  for (const auto& c : cases) EXPECT_FALSE(read(c.bytes)) << c.name;
}

// A size field of 0 stretches the movie box to the end of the file, so it must be the last box
// here.
TEST(Mp4Reader, SizeZeroRunsToTheEndOfTheFile) {
  std::string body = mvhd(25, 50);
  auto h = read(kFtyp + u32(0) + "moov" + body);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->duration, 50u);
}

// An empty trak box is a valid track with default values. Of the 1029 built here 1024 are kept,
// and the extra ones do not fail the read.
TEST(Mp4Reader, KeepsABoundedNumberOfTracks) {
  std::string traks;
  for (std::size_t i = 0; i < kMp4MaxTracks + 5; ++i) traks += box("trak", "");
  auto h = read(box("moov", mvhd(1, 1) + traks));
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->tracks.size(), kMp4MaxTracks);
}

}  // namespace
}  // namespace reelwright::files
