/*
 * Turns the box tree of an MP4 file into an Mp4Header by walking the top level and then descending
 * from the movie box through its tracks to the sample entries, with a reader function for each
 * main level. These functions hand for_each_child a lambda that picks boxes by type and writes
 * into the track or header passed down by reference; have_ flags make the first box of a kind win.
 * An error inside the movie box travels up and fails the whole read. Fragments may lie on either
 * side of the movie box, so their run counts are gathered by track id and applied only after the
 * walk.
 */
#include "core/files/mp4_reader.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>

#include "core/files/buffered_reader.h"

namespace reelwright::files {

namespace {

// Packs the letters big-endian, so the result compares equal to a type read with be32 and can
// serve as a case label. The array length of 5 admits only four-letter literals. Going through
// uint8_t keeps a negative char from spreading its sign into the higher bytes.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// Does no bounds check of its own: the caller must have at least four bytes from `at` on.
std::uint32_t be32(std::span<const std::byte> b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

std::uint64_t be64(std::span<const std::byte> b, std::size_t at) {
  return std::uint64_t(be32(b, at)) << 32 | be32(b, at + 4);
}

std::uint16_t be16(std::span<const std::byte> b, std::size_t at) {
  return std::uint16_t(std::uint32_t(b[at]) << 8 | std::uint32_t(b[at + 1]));
}

// All offsets are absolute positions in the source, not relative to the parent.
struct Box {
  std::uint32_t type = 0;
  std::uint64_t start = 0;
  std::uint64_t data = 0;  // first byte after the header
  std::uint64_t end = 0;   // one past the last byte; only meaningful when !overruns
  bool overruns = false;   // the size claims more than the parent holds

  // Cannot wrap for a box from read_box, which rejects sizes below the header and leaves room for
  // the header even when it clamps `end` to the parent.
  std::uint64_t data_size() const { return end - data; }
};

// Reads the header of the box at `pos` inside a parent that ends at `limit`.
Result<Box> read_box(BufferedReader& r, std::uint64_t pos, std::uint64_t limit) {
  // The first test must come first: with pos beyond limit the unsigned subtraction would wrap to a
  // huge number and pass.
  if (pos > limit || limit - pos < 8) return fail("box header runs past its parent");
  std::array<std::byte, 16> h{};
  if (auto s = r.read(pos, std::span(h).first(8)); !s) return std::unexpected(s.error());
  Box box;
  box.start = pos;
  box.type = be32(h, 4);
  std::uint64_t size = be32(h, 0);
  std::uint64_t header = 8;
  // A size field of 1 means the real size is a 64-bit number after the type, which makes the
  // header 16 bytes long.
  if (size == 1) {
    if (limit - pos < 16) return fail("box header runs past its parent");
    if (auto s = r.read(pos + 8, std::span(h).subspan(8, 8)); !s) return std::unexpected(s.error());
    size = be64(h, 8);
    header = 16;
    // A smaller size would put `end` before `data`, and data_size() would wrap.
    if (size < 16) return fail("box size is smaller than its header");
  } else if (size == 0) {
    size = limit - pos;  // runs to the end of its parent
  } else if (size < 8) {
    return fail("box size is smaller than its header");
  }
  box.data = pos + header;
  // Compares against the room left instead of computing pos + size, which a huge 64-bit size could
  // wrap. Overrunning is only flagged here because the callers differ: for_each_child fails on it,
  // while the top-level walk accepts it for boxes other than the movie box.
  if (size > limit - pos) {
    box.overruns = true;
    box.end = limit;
  } else {
    box.end = pos + size;
  }
  return box;
}

// Calls f(child) for each child box of `parent`; every child must lie inside it.
template <typename F>
Status for_each_child(BufferedReader& r, const Box& parent, std::uint64_t first, F&& f) {
  // The loop ends because read_box never returns a box shorter than 8 bytes, so `pos` moves
  // forward each time. A `first` at or past the parent's end simply means no children.
  std::uint64_t pos = first;
  while (pos < parent.end) {
    if (parent.end - pos < 8) return {};  // padding too small for a box
    auto child = read_box(r, pos, parent.end);
    if (!child) return std::unexpected(child.error());
    if (child->overruns) return fail("box runs past its parent");
    if (auto s = f(*child); !s) return s;
    pos = child->end;
  }
  return {};
}

// For boxes whose children start right after the header. A box with fields before its children,
// such as stsd, passes its own start to the other overload.
Status for_each_child(BufferedReader& r, const Box& parent, auto&& f) {
  return for_each_child(r, parent, parent.data, f);
}

// Reads the first `n` bytes of a box's content; fails when the box is shorter.
template <std::size_t N>
Result<std::array<std::byte, N>> content(BufferedReader& r, const Box& box, std::size_t n = N) {
  // Bytes after the first `n` stay zero. The n > N test guards the span below from being cut
  // longer than the buffer.
  std::array<std::byte, N> out{};
  if (n > N || box.data_size() < n) return fail("box is too short");
  if (auto s = r.read(box.data, std::span(out).first(n)); !s) return std::unexpected(s.error());
  return out;
}

struct TimeHeader {
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
};

// mvhd and mdhd share their leading layout: version, flags, two dates, then
// the time scale and duration, 32- or 64-bit by version.
Result<TimeHeader> read_time_header(BufferedReader& r, const Box& box) {
  // The version byte is fetched alone because it decides how long the box must be: 32 bytes for
  // version 1, otherwise 20.
  auto version = content<32>(r, box, 4);
  if (!version) return std::unexpected(version.error());
  if ((*version)[0] == std::byte{1}) {
    auto b = content<32>(r, box, 32);
    if (!b) return std::unexpected(b.error());
    // Four bytes of version and flags plus two 8-byte dates put the time scale at 20 and the
    // duration at 24.
    return TimeHeader{be32(*b, 20), be64(*b, 24)};
  }
  auto b = content<32>(r, box, 20);
  if (!b) return std::unexpected(b.error());
  // With 4-byte dates the time scale sits at 4 + 4 + 4 = 12 and the duration at 16, widened to 64
  // bits.
  return TimeHeader{be32(*b, 12), be32(*b, 16)};
}

Status read_track_header(BufferedReader& r, const Box& box, Mp4Track& track) {
  auto version = content<96>(r, box, 4);
  if (!version) return std::unexpected(version.error());
  bool v1 = (*version)[0] == std::byte{1};
  // After the dates, id and duration come 52 bytes of layer, volume and
  // matrix, then width and height as 16.16 fixed point.
  std::size_t id_at = v1 ? 20 : 12;
  // Version 0 has 24 bytes up to the end of the duration, and 24 + 52 = 76. Version 1 has 36, and
  // 36 + 52 = 88; the 8 bytes of width and height then fill the 96-byte buffer exactly.
  std::size_t width_at = v1 ? 88 : 76;
  auto b = content<96>(r, box, width_at + 8);
  if (!b) return std::unexpected(b.error());
  track.track_id = be32(*b, id_at);
  // Drops the fraction: 0x02808000, which is 640.5, becomes 640.
  track.width = be32(*b, width_at) >> 16;
  track.height = be32(*b, width_at + 4) >> 16;
  return {};
}

// Collects which known entry types a track has. Flags are kept instead of a single value because
// read_track chooses by a fixed priority, not by the order in the file.
struct SampleEntries {
  bool avc1 = false, hev1 = false, vp09 = false, mp4a = false, tx3g = false;
  std::uint32_t avc_width = 0, avc_height = 0;
};

Status read_sample_descriptions(BufferedReader& r, const Box& stsd, SampleEntries& found) {
  auto head = content<8>(r, stsd);
  if (!head) return std::unexpected(head.error());
  std::uint32_t count = be32(*head, 4);
  std::uint32_t seen = 0;
  return for_each_child(r, stsd, stsd.data + 8, [&](const Box& entry) -> Status {
    // Entries beyond the declared count are ignored, but they must still be well-formed boxes,
    // since for_each_child has already read their headers.
    if (seen++ >= count) return {};
    switch (entry.type) {
      case fourcc("avc1"):
        // Only the first avc1 entry supplies the picture size; later ones are not read, so their
        // length is not checked either.
        if (!found.avc1) {
          // A visual sample entry: 8 bytes of reserved and reference index,
          // 16 of pre-defined fields, then width and height.
          auto b = content<28>(r, entry);
          if (!b) return std::unexpected(b.error());
          found.avc_width = be16(*b, 24);
          found.avc_height = be16(*b, 26);
        }
        found.avc1 = true;
        break;
      case fourcc("hev1"):
        found.hev1 = true;
        break;
      case fourcc("vp09"):
        found.vp09 = true;
        break;
      case fourcc("mp4a"):
        found.mp4a = true;
        break;
      case fourcc("tx3g"):
        found.tx3g = true;
        break;
      default:
        break;
    }
    return {};
  });
}

Status read_sample_table(BufferedReader& r, const Box& stbl, Mp4Track& track,
                         SampleEntries& entries) {
  bool have_stsd = false, have_sizes = false;
  return for_each_child(r, stbl, [&](const Box& box) -> Status {
    if (box.type == fourcc("stsd") && !have_stsd) {
      have_stsd = true;
      return read_sample_descriptions(r, box, entries);
    }
    if ((box.type == fourcc("stsz") || box.type == fourcc("stz2")) && !have_sizes) {
      // Both keep the count in the second word after version and flags.
      have_sizes = true;
      // Twelve bytes are enough for the count; the table of sizes behind it is never read.
      auto b = content<12>(r, box);
      if (!b) return std::unexpected(b.error());
      track.sample_count = be32(*b, 8);
    }
    return {};
  });
}

Status read_media(BufferedReader& r, const Box& mdia, Mp4Track& track, SampleEntries& entries) {
  bool have_mdhd = false, have_hdlr = false, have_minf = false;
  return for_each_child(r, mdia, [&](const Box& box) -> Status {
    if (box.type == fourcc("mdhd") && !have_mdhd) {
      have_mdhd = true;
      auto t = read_time_header(r, box);
      if (!t) return std::unexpected(t.error());
      track.media_timescale = t->timescale;
      track.media_duration = t->duration;
    } else if (box.type == fourcc("hdlr") && !have_hdlr) {
      have_hdlr = true;
      auto b = content<12>(r, box);
      if (!b) return std::unexpected(b.error());
      // The explicit length of 4 keeps zero bytes in the type, where a plain C string would stop
      // at them.
      track.handler_type.assign(reinterpret_cast<const char*>(b->data() + 8), 4);
    } else if (box.type == fourcc("minf") && !have_minf) {
      have_minf = true;
      bool have_stbl = false;
      return for_each_child(r, box, [&](const Box& child) -> Status {
        if (child.type != fourcc("stbl") || have_stbl) return {};
        have_stbl = true;
        return read_sample_table(r, child, track, entries);
      });
    }
    return {};
  });
}

Result<Mp4Track> read_track(BufferedReader& r, const Box& trak) {
  Mp4Track track;
  SampleEntries entries;
  bool have_tkhd = false, have_mdia = false;
  auto s = for_each_child(r, trak, [&](const Box& box) -> Status {
    if (box.type == fourcc("tkhd") && !have_tkhd) {
      have_tkhd = true;
      return read_track_header(r, box, track);
    }
    if (box.type == fourcc("mdia") && !have_mdia) {
      have_mdia = true;
      return read_media(r, box, track, entries);
    }
    return {};
  });
  if (!s) return std::unexpected(s.error());
  // Done after the walk, so the AVC size wins whether tkhd comes before or after mdia.
  if (entries.avc1) {
    track.width = entries.avc_width;
    track.height = entries.avc_height;
  }
  track.sample_entry = entries.avc1   ? Mp4SampleEntry::kAvc1
                       : entries.hev1 ? Mp4SampleEntry::kHev1
                       : entries.vp09 ? Mp4SampleEntry::kVp09
                       : entries.mp4a ? Mp4SampleEntry::kMp4a
                       : entries.tx3g ? Mp4SampleEntry::kTx3g
                                      : Mp4SampleEntry::kNone;
  return track;
}

Status read_movie(BufferedReader& r, const Box& moov, Mp4Header& header) {
  bool have_mvhd = false;
  auto s = for_each_child(r, moov, [&](const Box& box) -> Status {
    if (box.type == fourcc("mvhd") && !have_mvhd) {
      have_mvhd = true;
      auto t = read_time_header(r, box);
      if (!t) return std::unexpected(t.error());
      header.timescale = t->timescale;
      header.duration = t->duration;
    } else if (box.type == fourcc("trak") && header.tracks.size() < kMp4MaxTracks) {
      // Tracks past the limit are not parsed at all, so damage inside them goes unnoticed. Damage
      // inside a kept track fails the movie.
      auto track = read_track(r, box);
      if (!track) return std::unexpected(track.error());
      header.tracks.push_back(std::move(*track));
    }
    return {};
  });
  if (!s) return s;
  // Tracks are optional, the movie header is not.
  if (!have_mvhd) return fail("movie box has no movie header");
  return {};
}

using RunTotals = std::map<std::uint32_t, std::uint64_t>;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Adds each track fragment's run sample counts to its track's total.
Status read_fragment(BufferedReader& r, const Box& moof, RunTotals& totals) {
  return for_each_child(r, moof, [&](const Box& traf) -> Status {
    if (traf.type != fourcc("traf")) return {};
    // The id and the count are joined only after the walk, so a trun may come before its tfhd.
    std::optional<std::uint32_t> track_id;
    std::uint64_t samples = 0;
    auto s = for_each_child(r, traf, [&](const Box& box) -> Status {
      if (box.type == fourcc("tfhd") && !track_id) {
        auto b = content<8>(r, box);
        if (!b) return std::unexpected(b.error());
        track_id = be32(*b, 4);
      } else if (box.type == fourcc("trun")) {
        auto b = content<8>(r, box);
        if (!b) return std::unexpected(b.error());
        samples = saturating_add(samples, be32(*b, 4));
      }
      return {};
    });
    if (!s) return s;
    // Without an id the runs belong to no track and are dropped.
    if (!track_id) return {};
    // A full map still adds to ids it already holds; only new ids are turned away.
    auto it = totals.find(*track_id);
    if (it != totals.end()) {
      it->second = saturating_add(it->second, samples);
    } else if (totals.size() < kMp4MaxTracks) {
      totals.emplace(*track_id, samples);
    }
    return {};
  });
}

}  // namespace

Result<Mp4Header> read_mp4_header(ByteSource& source) {
  BufferedReader r(source);
  const std::uint64_t size = r.size();
  Mp4Header header;
  bool have_moov = false;
  RunTotals runs;
  std::uint64_t pos = 0;
  while (pos < size && size - pos >= 8) {
    auto box = read_box(r, pos, size);
    if (!box) {
      // Once the movie is read, an unreadable box header merely ends the walk; before that it
      // fails the read.
      if (have_moov) break;
      return std::unexpected(box.error());
    }
    if (box->type == fourcc("moov") && !have_moov) {
      if (box->overruns) return fail("movie box runs past the end of the file");
      if (auto s = read_movie(r, *box, header); !s) return std::unexpected(s.error());
      have_moov = true;
    } else if (box->type == fourcc("moof") && !box->overruns) {
      // Set before the fragment is parsed, so even a broken one makes the file count as
      // fragmented.
      header.fragmented = true;
      // A broken fragment loses only its own runs.
      RunTotals fragment;
      // The fragment fills its own map and is merged only when all of it was read, so a failure
      // halfway leaves no partial counts in `runs`.
      if (read_fragment(r, *box, fragment)) {
        for (const auto& [id, n] : fragment) {
          auto it = runs.find(id);
          if (it != runs.end()) {
            it->second = saturating_add(it->second, n);
          } else if (runs.size() < kMp4MaxTracks) {
            runs.emplace(id, n);
          }
        }
      }
    }
    if (box->overruns) break;  // cut short: nothing after it can be found
    pos = box->end;
  }
  if (!have_moov) return fail("no movie box");
  if (header.fragmented) {
    for (auto& track : header.tracks) {
      auto it = runs.find(track.track_id);
      // Replaces the sample table's count instead of adding to it, and a track without runs gets
      // 0.
      track.sample_count = it == runs.end() ? 0 : it->second;
    }
  }
  return header;
}

double mp4_track_frame_rate(const Mp4Track& track) {
  if (track.media_timescale == 0) return 0;
  // 128-bit intermediates: duration x 1,000,000 and count x 1000 both fit.
  using u128 = unsigned __int128;
  // For a time scale of 24000 and a duration of 24024 this gives 1,001,000 microseconds, then 1001
  // milliseconds; 24 samples yield 24000 / 1001, cut to 23.
  u128 micros = u128(track.media_duration) * 1'000'000u / track.media_timescale;
  u128 millis = micros / 1000u;
  // Also keeps the division below from dividing by zero.
  if (millis == 0) return 0;
  return static_cast<double>(u128(track.sample_count) * 1000u / millis);
}

}  // namespace reelwright::files
