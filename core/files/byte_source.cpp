/*
 * Implements the two sources: one passes reads to the platform layer and turns its errors into
 * text, the other copies out of a span.
 */
#include "core/files/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/platform/file_identity.h"
#include "core/platform/file_io.h"

namespace reelwright::files {

Result<FileByteSource> FileByteSource::open(std::string_view path) {
  // Only a regular file, opened without blocking: a pipe would never answer.
  auto opened = platform::open_regular_file(path);
  if (!opened) return fail(opened.error().text());
  // Asked of the opened file rather than the path, so the length belongs to the file being read.
  const auto info = platform::opened_metadata(*opened);
  if (!info) return fail(info.error().text());
  return FileByteSource(std::move(*opened), info->size);
}

Result<std::size_t> FileByteSource::read_at(std::uint64_t offset, std::span<std::byte> out) {
  const auto n = platform::read_at(file_, out, offset);
  if (!n) return fail(n.error().text());
  return *n;
}

Result<std::size_t> MemoryByteSource::read_at(std::uint64_t offset, std::span<std::byte> out) {
  // Returning here keeps the subtraction below from wrapping: 10 bytes read at 12 give 0, at 8 at
  // most 2.
  if (offset >= bytes_.size()) return std::size_t{0};
  std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

}  // namespace reelwright::files
