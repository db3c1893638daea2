// Reads a byte source through one 8,192-byte window, so walking a container's
// headers costs a handful of system reads however large the file is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/common/result.h"
#include "core/files/byte_source.h"

namespace reelwright::files {

class BufferedReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  // Borrows `source`, which must outlive the reader.
  explicit BufferedReader(ByteSource& source) : source_(source), size_(source.size()) {}
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  [[nodiscard]] std::uint64_t size() const { return size_; }

  // Fills `out` from `offset`; fails when the source ends first or a read
  // fails. Requests larger than the window bypass it.
  [[nodiscard]] Status read(std::uint64_t offset, std::span<std::byte> out);

 private:
  ByteSource& source_;
  std::uint64_t size_;
  std::array<std::byte, kBufferSize> buffer_{};
  std::uint64_t window_start_ = 0;
  std::size_t window_size_ = 0;
};

}  // namespace reelwright::files
