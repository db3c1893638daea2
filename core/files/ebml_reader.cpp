/*
 * Extracts a MatroskaHeader, its duration and tracks, from an EBML byte source. Two
 * variable-length integers make an Element, for_each_child walks a parent's children by their
 * sizes, and the value readers decode the leaves. read_matroska_header checks the leading header,
 * finds the segment and hands its bounds to SegmentReader. That class tries up to three routes in
 * turn: the elements before the first cluster, the positions given by a seek index, then the
 * elements from that cluster on. Each route stops once both the information and the tracks have
 * been met.
 */
#include "core/files/ebml_reader.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <span>

#include "core/files/buffered_reader.h"

namespace reelwright::files {

namespace {

// IDs are written with their marker bit, the form read_vint returns when keep_marker is true.
// 0x4282 starts with bits 01, so it takes two bytes.
constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint32_t kDocType = 0x4282;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kSeek = 0x4DBB;
constexpr std::uint32_t kSeekId = 0x53AB;
constexpr std::uint32_t kSeekPosition = 0x53AC;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
constexpr std::uint32_t kDuration = 0x4489;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kCodecId = 0x86;
constexpr std::uint32_t kVideo = 0xE0;
constexpr std::uint32_t kPixelWidth = 0xB0;
constexpr std::uint32_t kPixelHeight = 0xBA;
constexpr std::uint32_t kAudio = 0xE1;
constexpr std::uint32_t kCluster = 0x1F43B675;

// Seek index entries followed at most; stops a looping index.
constexpr int kMaxSeekTargets = 64;

// Offsets are absolute in the source. When either flag is set, end is the parent's limit, so
// data_size() is then the room left and not a declared size.
struct Element {
  std::uint32_t id = 0;
  std::uint64_t data = 0;  // first byte after the header
  std::uint64_t end = 0;   // clamped to the parent when unknown or overrunning
  bool unknown_size = false;
  bool overruns = false;

  std::uint64_t data_size() const { return end - data; }
};

// length counts the encoded bytes, so a caller adds it to its position to get past the integer.
// all_ones looks at the value bits alone, without the marker.
struct Vint {
  std::uint64_t value = 0;
  std::uint64_t length = 0;
  bool all_ones = false;
};

// A variable-length integer: the count of leading zero bits of the first
// byte gives the length. IDs keep their marker bit; sizes drop it.
Result<Vint> read_vint(BufferedReader& r, std::uint64_t pos, std::uint64_t limit,
                       unsigned max_length, bool keep_marker) {
  // Also keeps limit - pos below from wrapping.
  if (pos >= limit) return fail("element header runs past its parent");
  std::array<std::byte, 8> b{};
  if (auto s = r.read(pos, std::span(b).first(1)); !s) return std::unexpected(s.error());
  auto first = std::to_integer<std::uint8_t>(b[0]);
  // 0x42 is 0100 0010: one leading zero, so two bytes. A zero first byte would give nine and is
  // refused.
  unsigned length = unsigned(std::countl_zero(first)) + 1;
  if (first == 0 || length > max_length) return fail("invalid variable-length integer");
  if (limit - pos < length) return fail("element header runs past its parent");
  if (length > 1) {
    if (auto s = r.read(pos + 1, std::span(b).subspan(1, length - 1)); !s)
      return std::unexpected(s.error());
  }
  // The marker sits just above the 7 value bits each byte contributes. For the size bytes 0x40
  // 0x02, value is 0x4002 and marker 0x4000, which leaves 2; 0xFF has all seven value bits set,
  // the form for an unknown size.
  std::uint64_t marker = std::uint64_t{1} << (7 * length);
  std::uint64_t value = 0;
  for (unsigned i = 0; i < length; ++i) value = value << 8 | std::to_integer<std::uint8_t>(b[i]);
  Vint v;
  v.length = length;
  v.all_ones = (value & (marker - 1)) == marker - 1;
  v.value = keep_marker ? value : value & (marker - 1);
  return v;
}

Result<Element> read_element(BufferedReader& r, std::uint64_t pos, std::uint64_t limit) {
  // At most four bytes, so the value fits the 32-bit id.
  auto id = read_vint(r, pos, limit, 4, true);
  if (!id) return std::unexpected(id.error());
  auto size = read_vint(r, pos + id->length, limit, 8, false);
  if (!size) return std::unexpected(size.error());
  Element e;
  e.id = static_cast<std::uint32_t>(id->value);
  e.data = pos + id->length + size->length;
  // Stands for unknown and overrunning sizes; only a size that fits replaces it. Both integers
  // were checked to end by limit, so limit - e.data cannot wrap, and comparing the size with that
  // difference keeps the later sum from overflowing.
  e.end = limit;
  if (size->all_ones) {
    e.unknown_size = true;
  } else if (size->value > limit - e.data) {
    e.overruns = true;
  } else {
    e.end = e.data + size->value;
  }
  return e;
}

// Calls f(child) for each child of a master element; every child must have a
// known size that fits inside it.
template <typename F>
Status for_each_child(BufferedReader& r, const Element& parent, F&& f) {
  // A header takes at least two bytes, so pos advances even past an empty child and the loop ends.
  // A failure from f stops the walk and is passed on unchanged.
  std::uint64_t pos = parent.data;
  while (pos < parent.end) {
    auto child = read_element(r, pos, parent.end);
    if (!child) return std::unexpected(child.error());
    if (child->unknown_size) return fail("element of unknown size inside a sized parent");
    if (child->overruns) return fail("element runs past its parent");
    if (auto s = f(*child); !s) return s;
    pos = child->end;
  }
  return {};
}

// An unsigned integer element; none when longer than 8 bytes.
Result<std::optional<std::uint64_t>> read_uint(BufferedReader& r, const Element& e) {
  // None here is a success without a value, distinct from a read error. An empty element decodes
  // as 0, and the bytes 0x05 0x00 as 1280, most significant first.
  if (e.data_size() > 8) return std::optional<std::uint64_t>{};
  std::array<std::byte, 8> b{};
  auto n = static_cast<std::size_t>(e.data_size());
  if (auto s = r.read(e.data, std::span(b).first(n)); !s) return std::unexpected(s.error());
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | std::to_integer<std::uint8_t>(b[i]);
  return std::optional<std::uint64_t>{v};
}

// A float element: 0, 4 or 8 bytes; none for any other length.
Result<std::optional<double>> read_float(BufferedReader& r, const Element& e) {
  // The bits come through read_uint, which holds none for more than 8 bytes; the length tests
  // below dereference it only at 4 or 8.
  auto bits = read_uint(r, e);
  if (!bits) return std::unexpected(bits.error());
  if (e.data_size() == 0) return std::optional<double>{0.0};
  if (e.data_size() == 4)
    return std::optional<double>{std::bit_cast<float>(static_cast<std::uint32_t>(**bits))};
  if (e.data_size() == 8) return std::optional<double>{std::bit_cast<double>(**bits)};
  return std::optional<double>{};
}

Result<std::optional<std::string>> read_string(BufferedReader& r, const Element& e,
                                               std::size_t max) {
  // Tested before the string is made, so a huge declared size allocates nothing.
  if (e.data_size() > max) return std::optional<std::string>{};
  std::string text(static_cast<std::size_t>(e.data_size()), '\0');
  if (auto s = r.read(e.data, std::as_writable_bytes(std::span(text))); !s)
    return std::unexpected(s.error());
  // Strings may be padded with zero bytes after the text.
  text.resize(std::strlen(text.c_str()));
  return std::optional<std::string>{std::move(text)};
}

Status check_ebml_header(BufferedReader& r, const Element& header) {
  std::optional<std::string> doc_type;
  auto s = for_each_child(r, header, [&](const Element& e) -> Status {
    // The first DocType decides; later ones are ignored.
    if (e.id != kDocType || doc_type) return {};
    auto t = read_string(r, e, 64);
    if (!t) return std::unexpected(t.error());
    // One longer than 64 bytes becomes an empty string, which counts as present and is refused
    // below instead of taking the default.
    doc_type = t->value_or("");
    return {};
  });
  if (!s) return s;
  // A missing DocType means the default, "matroska".
  if (doc_type && *doc_type != "matroska" && *doc_type != "webm")
    return fail("not a Matroska document");
  return {};
}

// Multiplies ticks by the nanoseconds in each: 1500.5 at a scale of 1,000,000 gives 1,500,500,000.
// Negative and non-finite durations give none.
std::optional<std::uint64_t> duration_in_ns(double duration, std::uint64_t scale) {
  double ns = duration * static_cast<double>(scale);
  if (!std::isfinite(duration) || std::isnan(ns) || duration < 0) return std::nullopt;
  // The constant is 2^64. Converting a double that large to a 64-bit integer is undefined, so the
  // result saturates first.
  if (ns >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(ns);
}

// Good for one read() call, which moves header_ out. The flags, the seek targets and the set of
// seek heads carry over between the routes, so a later one adds only what is still lacking.
class SegmentReader {
 public:
  SegmentReader(BufferedReader& r, std::uint64_t data, std::uint64_t end)
      : r_(r), data_(data), end_(end) {}

  Result<MatroskaHeader> read() {
    auto stop = scan(data_, true);
    if (!stop) return std::unexpected(stop.error());
    if (!complete()) {
      if (auto s = follow_seek_index(); !s) return std::unexpected(s.error());
    }
    // Only a cluster leaves a position to resume from. The second scan steps over each cluster by
    // its size and ends at one of unknown size.
    if (!complete() && *stop) {
      // No index entry for what is missing: walk on past the clusters.
      auto rest = scan(**stop, false);
      if (!rest) return std::unexpected(rest.error());
    }
    // Tracks may be absent without failing; the information may not.
    if (!have_info_) return fail("no segment information");
    return std::move(header_);
  }

 private:
  bool complete() const { return have_info_ && have_tracks_; }

  // Walks the segment's top-level elements from `pos`. Answers where a cluster
  // stopped the walk (when `stop_at_cluster`), or none when it ended.
  Result<std::optional<std::uint64_t>> scan(std::uint64_t pos, bool stop_at_cluster) {
    while (pos < end_ && !complete()) {
      auto e = read_element(r_, pos, end_);
      if (!e) break;  // a damaged tail ends the walk; what was read stands
      // The cluster's own start, so a resumed scan reads its header again and then passes it.
      if (e->id == kCluster && stop_at_cluster) return std::optional<std::uint64_t>{pos};
      if (e->unknown_size) break;  // its end can only be found inside it
      // Runs before the overrun test, so a wanted element that is cut off fails the read, while an
      // unwanted one merely ends the walk.
      if (auto s = handle(*e); !s) return std::unexpected(s.error());
      if (e->overruns) break;
      pos = e->end;
    }
    return std::optional<std::uint64_t>{};
  }

  // Shared by the scans and the seek index, which can reach the same element twice. The first
  // information and the first tracks element count, and anything not wanted is a success that
  // changes nothing.
  Status handle(const Element& e) {
    bool wanted = (e.id == kInfo && !have_info_) || (e.id == kTracks && !have_tracks_) ||
                  (e.id == kSeekHead && !seek_heads_read_.contains(e.data));
    if (!wanted) return {};
    // An unknown size gets here only through the seek index, since scan stops at one beforehand.
    if (e.overruns || e.unknown_size) return fail("segment element runs past the segment");
    if (e.id == kInfo) return read_info(e);
    if (e.id == kTracks) return read_tracks(e);
    // Keyed by data offset, so a seek head that is listed again, even by itself, does not queue
    // its entries twice.
    seek_heads_read_.insert(e.data);
    return read_seek_head(e);
  }

  // Queues targets without visiting them. The ID and position are matched after the whole entry is
  // read, so their order within it does not matter.
  Status read_seek_head(const Element& head) {
    return for_each_child(r_, head, [&](const Element& seek) -> Status {
      if (seek.id != kSeek) return {};
      std::optional<std::uint64_t> id, position;
      auto s = for_each_child(r_, seek, [&](const Element& e) -> Status {
        if (e.id == kSeekId || e.id == kSeekPosition) {
          auto v = read_uint(r_, e);
          if (!v) return std::unexpected(v.error());
          (e.id == kSeekId ? id : position) = *v;
        }
        return {};
      });
      if (!s) return s;
      // Positions count from the segment's first data byte: with data_ at 52, a position of 200
      // means offset 252. The bound keeps that sum inside the segment.
      if (id && position && (*id == kInfo || *id == kTracks || *id == kSeekHead) &&
          *position < end_ - data_) {
        targets_.push_back(Target{static_cast<std::uint32_t>(*id), data_ + *position});
      }
      return {};
    });
  }

  Status follow_seek_index() {
    // Goes by index because handle() may append targets from a further seek head, which this same
    // loop then follows.
    for (std::size_t i = 0; i < targets_.size() && i < kMaxSeekTargets && !complete(); ++i) {
      // A copy, since an append inside handle() can reallocate targets_ and would leave a
      // reference dangling.
      Target t = targets_[i];
      auto e = read_element(r_, t.position, end_);
      if (!e || e->id != t.id) continue;  // a stale index entry
      if (auto s = handle(*e); !s) return s;
    }
    return {};
  }

  Status read_info(const Element& info) {
    have_info_ = true;
    // Kept when the element is absent or longer than 8 bytes; it makes one duration unit a
    // millisecond.
    std::uint64_t scale = 1'000'000;
    std::optional<double> duration;
    auto s = for_each_child(r_, info, [&](const Element& e) -> Status {
      if (e.id == kTimestampScale) {
        auto v = read_uint(r_, e);
        if (!v) return std::unexpected(v.error());
        if (*v) scale = **v;
      } else if (e.id == kDuration) {
        auto v = read_float(r_, e);
        if (!v) return std::unexpected(v.error());
        duration = *v;
      }
      return {};
    });
    if (!s) return s;
    // Converted after the walk because the scale may come after the duration.
    if (duration) header_.duration_ns = duration_in_ns(*duration, scale);
    return {};
  }

  Status read_tracks(const Element& tracks) {
    have_tracks_ = true;
    return for_each_child(r_, tracks, [&](const Element& entry) -> Status {
      // Entries past the limit are skipped, yet for_each_child still checks that their sizes fit.
      if (entry.id != kTrackEntry || header_.tracks.size() >= kMatroskaMaxTracks) return {};
      MatroskaTrack track;
      auto s = for_each_child(r_, entry, [&](const Element& e) -> Status {
        if (e.id == kCodecId) {
          auto v = read_string(r_, e, kMatroskaMaxCodecId);
          if (!v) return std::unexpected(v.error());
          track.codec_id = *v;
        } else if (e.id == kAudio) {
          track.has_audio = true;
        } else if (e.id == kVideo) {
          track.has_video = true;
          return for_each_child(r_, e, [&](const Element& v) -> Status {
            if (v.id != kPixelWidth && v.id != kPixelHeight) return {};
            auto n = read_uint(r_, v);
            if (!n) return std::unexpected(n.error());
            // A width or height that is too long to decode or exceeds 32 bits becomes 0 rather
            // than being truncated to a plausible number.
            std::uint32_t px = n->value_or(0) <= UINT32_MAX ? std::uint32_t(n->value_or(0)) : 0;
            (v.id == kPixelWidth ? track.pixel_width : track.pixel_height) = px;
            return {};
          });
        }
        return {};
      });
      if (!s) return s;
      // Added only after all its children were read, so a failing entry leaves no partial track.
      header_.tracks.push_back(std::move(track));
      return {};
    });
  }

  // The ID an index entry promises and the absolute offset where its header should be;
  // follow_seek_index compares the two.
  struct Target {
    std::uint32_t id;
    std::uint64_t position;
  };

  BufferedReader& r_;
  // Base for seek positions as well as the start of the first scan.
  std::uint64_t data_;
  std::uint64_t end_;
  MatroskaHeader header_;
  bool have_info_ = false;
  bool have_tracks_ = false;
  std::set<std::uint64_t> seek_heads_read_;
  std::vector<Target> targets_;
};

}  // namespace

// The EBML header must be at offset 0. Other elements between it and the segment are stepped over
// by size, and running out of bytes makes read_element fail, which ends the loop.
Result<MatroskaHeader> read_matroska_header(ByteSource& source) {
  BufferedReader r(source);
  const std::uint64_t size = r.size();
  auto header = read_element(r, 0, size);
  if (!header || header->id != kEbmlHeader) return fail("not an EBML file");
  if (header->unknown_size || header->overruns) return fail("EBML header runs past the file");
  if (auto s = check_ebml_header(r, *header); !s) return std::unexpected(s.error());

  std::uint64_t pos = header->end;
  while (true) {
    auto e = read_element(r, pos, size);
    if (!e) return fail("no segment");
    // A segment cut short (a partial download) still holds its header.
    if (e->id == kSegment) return SegmentReader(r, e->data, e->end).read();
    // Without a usable end there is no way to find the next element.
    if (e->unknown_size || e->overruns) return fail("no segment");
    pos = e->end;
  }
}

}  // namespace reelwright::files
