/*
 * Serves reads at arbitrary offsets from one window in memory and goes to the source when the
 * window lacks part of the request. A miss replaces the whole window; nothing is joined across
 * two.
 */
#include "core/files/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace reelwright::files {

namespace {

Status truncated() { return fail("unexpected end of data"); }

}  // namespace

Status BufferedReader::read(std::uint64_t offset, std::span<std::byte> out) {
  // Subtracting only after the first test avoids wrapping: with size 100, offset 90 and 20 bytes,
  // 20 > 10 fails.
  if (offset > size_ || out.size() > size_ - offset) return truncated();
  if (out.empty()) return {};
  if (offset >= window_start_ && offset - window_start_ <= window_size_ &&
      out.size() <= window_size_ - (offset - window_start_)) {
    std::memcpy(out.data(), buffer_.data() + (offset - window_start_), out.size());
    return {};
  }
  if (out.size() > kBufferSize) {
    auto n = source_.read_at(offset, out);
    if (!n) return std::unexpected(n.error());
    if (*n != out.size()) return truncated();
    return {};
  }
  // The window starts at the request: headers are walked forwards.
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size_ - offset));
  // Emptied before the read overwrites the buffer, so a failed read cannot leave the old range
  // claimed.
  window_size_ = 0;
  auto n = source_.read_at(offset, std::span(buffer_.data(), want));
  if (!n) return std::unexpected(n.error());
  window_start_ = offset;
  window_size_ = *n;
  if (window_size_ < out.size()) return truncated();
  std::memcpy(out.data(), buffer_.data(), out.size());
  return {};
}

}  // namespace reelwright::files
