/*
 * Builds small Matroska files in memory and checks what read_matroska_header makes of them. The
 * writers nest: each returns the finished bytes of one element, and a parent takes its children's
 * bytes as its body, so sizes are worked out from the inside outwards. A test joins such pieces
 * into a file, passes it through `read`, and compares the header or expects an error. Damaged
 * input is spelled out by hand or cut from a finished file.
 */
#include "core/files/ebml_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace reelwright::files {
namespace {

using namespace std::string_literals;

// Element writers: the ID as its own bytes, the size as a 1- or 8-byte vint.
std::string id_bytes(std::uint32_t id) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // Leading zero bytes are skipped, so an ID takes its natural length: 0xAE gives one byte,
    // 0x4286 gives 42 86.
    if (id >> shift || !out.empty()) out += char(id >> shift);
  }
  return out;
}
std::string size_vint(std::uint64_t n) {
  // 127 would come out as 0xFF, all value bits set, which marks an unknown size, so the eight-byte
  // form starts there. 4000 is written as 01, five zero bytes, 0F A0.
  if (n < 127) return std::string(1, char(0x80 | n));
  std::string out(1, '\x01');
  for (int shift = 48; shift >= 0; shift -= 8) out += char(n >> shift);
  return out;
}
std::string el(std::uint32_t id, const std::string& body) {
  return id_bytes(id) + size_vint(body.size()) + body;
}
// All value bits of the size are set, so the size does not tell where `body` ends.
std::string unknown_size(std::uint32_t id, const std::string& body) {
  return id_bytes(id) + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s + body;
}
std::string uint_el(std::uint32_t id, std::uint64_t v) {
  std::string b;
  for (int shift = 56; shift >= 0; shift -= 8) b += char(v >> shift);
  // Drops leading zero bytes but keeps the last byte, so 0 is stored as one zero byte and 1920 as
  // 07 80.
  return el(
      id, b.substr(b.find_first_not_of('\0') == std::string::npos ? 7 : b.find_first_not_of('\0')));
}
std::string float_el(std::uint32_t id, double v) {
  auto bits = std::bit_cast<std::uint64_t>(v);
  std::string b;
  for (int shift = 56; shift >= 0; shift -= 8) b += char(bits >> shift);
  return el(id, b);
}

std::string ebml_header(std::string_view doc_type = "matroska") {
  return el(0x1A45DFA3, uint_el(0x4286, 1) + el(0x4282, std::string(doc_type)));
}
std::string info(double duration, std::uint64_t scale = 1'000'000) {
  return el(0x1549A966, uint_el(0x2AD7B1, scale) + float_el(0x4489, duration));
}
std::string video(std::string_view codec, std::uint64_t w, std::uint64_t h) {
  return el(0xAE, uint_el(0xD7, 1) + uint_el(0x83, 1) + el(0x86, std::string(codec)) +
                      el(0xE0, uint_el(0xB0, w) + uint_el(0xBA, h)));
}
std::string audio(std::string_view codec) {
  return el(0xAE, uint_el(0x83, 2) + el(0x86, std::string(codec)) + el(0xE1, ""));
}
std::string tracks(const std::string& entries) { return el(0x1654AE6B, entries); }
std::string cluster(std::size_t payload) {
  return el(0x1F43B675, uint_el(0xE7, 0) + el(0xA3, std::string(payload, 'x')));
}
// `position` counts from the first byte of the segment's body, not from the start of the file.
std::string seek(std::uint32_t id, std::uint64_t position) {
  return el(0x4DBB, el(0x53AB, id_bytes(id)) + uint_el(0x53AC, position));
}
std::string seek_head(const std::string& seeks) { return el(0x114D9B74, seeks); }
std::string segment(const std::string& body) { return el(0x18538067, body); }

Result<MatroskaHeader> read(const std::string& bytes) {
  MemoryByteSource source(std::as_bytes(std::span(bytes.data(), bytes.size())));
  return read_matroska_header(source);
}

TEST(EbmlReader, ReadsInfoAndTracksInFileOrder) {
  std::string file =
      ebml_header() + segment(info(7384000.0) +
                              tracks(video("V_MPEG4/ISO/AVC", 1920, 800) + audio("A_AC3") +
                                     audio("A_DTS") + el(0xAE, el(0x86, "S_TEXT/UTF8"))) +
                              cluster(100));
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->duration_ns, 7'384'000'000'000ull);
  ASSERT_EQ(h->tracks.size(), 4u);
  EXPECT_TRUE(h->tracks[0].has_video);
  EXPECT_EQ(h->tracks[0].codec_id, "V_MPEG4/ISO/AVC");
  EXPECT_EQ(h->tracks[0].pixel_width, 1920u);
  EXPECT_EQ(h->tracks[0].pixel_height, 800u);
  EXPECT_TRUE(h->tracks[1].has_audio);
  EXPECT_EQ(h->tracks[2].codec_id, "A_DTS");
  EXPECT_FALSE(h->tracks[3].has_video || h->tracks[3].has_audio);
}

TEST(EbmlReader, FollowsTheSeekIndexPastTheClusters) {
  // Info and the first index up front; an unknown-size cluster that cannot
  // be skipped; the tracks and a second index behind it.
  std::string front_info = info(1000.0);
  std::string late_tracks = tracks(video("V_VP9", 640, 360));
  std::string clusters = unknown_size(0x1F43B675, uint_el(0xE7, 0) + el(0xA3, "frame"));
  // The positions depend on the size of the first index, so it is measured with a dummy position.
  // The info then lands at 19, the tracks at 64 and the second index at 94.
  std::string head_placeholder = seek_head(seek(0x114D9B74, 0));
  std::size_t info_at = head_placeholder.size();
  std::size_t tracks_at = info_at + front_info.size() + clusters.size();
  std::size_t second_head_at = tracks_at + late_tracks.size();
  std::string first = seek_head(seek(0x114D9B74, second_head_at));
  // The offsets hold only while the real position takes one byte, as the dummy 0 does; from 256 on
  // it would take two and shift all that follows.
  ASSERT_EQ(first.size(), head_placeholder.size());
  std::string second = seek_head(seek(0x1654AE6B, tracks_at) + seek(0x1549A966, info_at));
  std::string file = ebml_header() +
                     unknown_size(0x18538067, first + front_info + clusters + late_tracks + second);
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->duration_ns, 1'000'000'000u);
  ASSERT_EQ(h->tracks.size(), 1u);
  EXPECT_EQ(h->tracks[0].codec_id, "V_VP9");
}

TEST(EbmlReader, WalksKnownSizeClustersWhenThereIsNoIndex) {
  auto h = read(ebml_header("webm") +
                segment(cluster(10) + cluster(10000) + info(5.0) + tracks(audio("A_OPUS"))));
  ASSERT_TRUE(h) << h.error();
  ASSERT_EQ(h->tracks.size(), 1u);
  EXPECT_EQ(h->tracks[0].codec_id, "A_OPUS");
}

TEST(EbmlReader, ASeekIndexThatLoopsEnds) {
  // Position 0 is this index itself: following the first entry leads back here, and the second
  // finds no tracks there. The unknown-size cluster blocks the plain walk, so a header without
  // tracks is expected.
  std::string self = seek_head(seek(0x114D9B74, 0) + seek(0x1654AE6B, 0));
  auto h = read(ebml_header() + segment(self + info(1.0) + unknown_size(0x1F43B675, "")));
  ASSERT_TRUE(h) << h.error();
  EXPECT_TRUE(h->tracks.empty());
}

TEST(EbmlReader, ACutShortSegmentStillGivesItsHeader) {
  std::string file =
      ebml_header() + segment(info(2000.0) + tracks(audio("A_FLAC")) + cluster(4000));
  // The 3000 bytes cut off all lie in the cluster's 4000-byte payload, so info and tracks stay
  // whole while segment and cluster claim more than the file holds.
  file.resize(file.size() - 3000);
  auto h = read(file);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->tracks.size(), 1u);
}

// The bytes 44 7A 00 00 are 1000.0, and without a scale element a unit is 1,000,000 ns, giving
// 1,000,000,000. The scale counts even when it follows the duration: 3.0 at 1000 gives 3000. A
// three-byte duration counts as absent, not as an error.
TEST(EbmlReader, DurationForms) {
  struct Case {
    const char* name;
    std::string info;
    std::optional<std::uint64_t> ns;
  } cases[] = {
      {"32-bit float", el(0x1549A966, el(0x4489, "\x44\x7A\x00\x00"s)), 1'000'000'000},
      {"empty float is zero", el(0x1549A966, el(0x4489, "")), 0},
      {"scale after duration", el(0x1549A966, float_el(0x4489, 3.0) + uint_el(0x2AD7B1, 1000)),
       3000},
      {"absent", el(0x1549A966, uint_el(0x2AD7B1, 1000)), std::nullopt},
      {"negative", info(-5.0), std::nullopt},
      {"not a number", info(std::nan("")), std::nullopt},
      {"saturates", info(1e300), UINT64_MAX},
      {"odd length is ignored", el(0x1549A966, el(0x4489, "abc")), std::nullopt},
  };
  for (const auto& c : cases) {
    auto h = read(ebml_header() + segment(c.info));
    ASSERT_TRUE(h) << c.name << ": " << h.error();
    EXPECT_EQ(h->duration_ns, c.ns) << c.name;
  }
}

TEST(EbmlReader, TrackFieldEdges) {
  // An unusable value costs only its own field: a width of 2^32 gives 0 beside a good height, and
  // an identifier one byte over the limit gives none while its track is kept.
  std::string entries =
      el(0xAE, el(0x86, "V_VP9\0\0"s) + el(0xE0, uint_el(0xB0, 1ull << 32) + uint_el(0xBA, 720))) +
      el(0xAE, el(0x86, std::string(kMatroskaMaxCodecId + 1, 'A')) + el(0xE1, ""));
  auto h = read(ebml_header() + segment(info(1.0) + tracks(entries)));
  ASSERT_TRUE(h) << h.error();
  ASSERT_EQ(h->tracks.size(), 2u);
  EXPECT_EQ(h->tracks[0].codec_id, "V_VP9");  // zero padding dropped
  EXPECT_EQ(h->tracks[0].pixel_width, 0u);    // does not fit 32 bits
  EXPECT_EQ(h->tracks[0].pixel_height, 720u);
  EXPECT_EQ(h->tracks[1].codec_id, std::nullopt);
}

TEST(EbmlReader, RejectsWhatIsNotAReadableMatroskaFile) {
  std::string body = info(1.0) + tracks(audio("A_AAC"));
  // In the sizes spelled by hand, 0x88 states eight bytes where only three or two follow, and 0x00
  // has no marker bit to give a length. An unknown size is refused on a track entry, though
  // segments and clusters may have one.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another format",
       "\0\0\0\x18"
       "ftypisom"s +
           std::string(16, '\0')},
      {"another EBML document", ebml_header("notmatroska") + segment(body)},
      {"no segment", ebml_header()},
      {"no segment information", ebml_header() + segment(tracks(audio("A_AAC")))},
      {"tracks past the segment",
       ebml_header() + segment(info(1.0) + "\x16\x54\xAE\x6B\x88"s + "abc")},
      {"unknown size inside tracks",
       ebml_header() + segment(info(1.0) + tracks(unknown_size(0xAE, "")))},
      {"invalid length byte", ebml_header() + segment("\x15\x49\xA9\x66\x00"s)},
      {"header cut short", ebml_header().substr(0, 10)},
      {"child past its parent", ebml_header() + segment(el(0x1549A966, "\x44\x89\x88\0\0"s))},
  };
  for (const auto& c : cases) EXPECT_FALSE(read(c.bytes)) << c.name;
}

TEST(EbmlReader, KeepsABoundedNumberOfTracks) {
  std::string entries;
  // An entry without fields still counts as a track. 1027 are written, and the three past the
  // limit are dropped without failing the read.
  for (std::size_t i = 0; i < kMatroskaMaxTracks + 3; ++i) entries += el(0xAE, "");
  auto h = read(ebml_header() + segment(info(1.0) + tracks(entries)));
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->tracks.size(), kMatroskaMaxTracks);
}

}  // namespace
}  // namespace reelwright::files
