// Random-access bytes of known length for the container readers: an open file
// or a buffer in memory (tests and fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "core/common/result.h"
#include "core/platform/file_handle.h"

namespace reelwright::files {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The length in bytes, fixed for the source's lifetime.
  [[nodiscard]] virtual std::uint64_t size() const = 0;

  // Copies up to out.size() bytes starting at `offset` and returns how many
  // were copied; fewer only at the end of the source (0 at or past it).
  [[nodiscard]] virtual Result<std::size_t> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) = 0;
};

// A file opened for reading; its length is read from the open file once.
// Move-only; closes the file when destroyed.
class FileByteSource final : public ByteSource {
 public:
  // Fails with the system's error text when the file cannot be opened or its
  // length cannot be read.
  [[nodiscard]] static Result<FileByteSource> open(std::string_view path);

  [[nodiscard]] std::uint64_t size() const override { return size_; }
  [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset,
                                            std::span<std::byte> out) override;

 private:
  FileByteSource(platform::FileHandle file, std::uint64_t size)
      : file_(std::move(file)), size_(size) {}
  platform::FileHandle file_;
  std::uint64_t size_ = 0;
};

// Bytes owned by the caller, who keeps them alive while the source is used.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::byte> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
  [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset,
                                            std::span<std::byte> out) override;

 private:
  std::span<const std::byte> bytes_;
};

}  // namespace reelwright::files
