#include "core/files/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/platform/file_ops.h"
#include "core/platform/os_error.h"

namespace reelwright::files {

Result<FileByteSource> FileByteSource::open(const std::filesystem::path& path) {
  // Only a regular file, opened without blocking: a pipe would never answer.
  auto opened = platform::open_regular_file(path);
  if (!opened) return fail(opened.error().text());
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0) return fail(platform::last_os_error_text());
  return FileByteSource(opened->release(),
                        st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
}

FileByteSource::FileByteSource(FileByteSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

FileByteSource& FileByteSource::operator=(FileByteSource&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> FileByteSource::read_at(std::uint64_t offset, std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread takes a signed offset; past that range there is nothing to read.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - done) break;
    ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(platform::last_os_error_text());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Result<std::size_t> MemoryByteSource::read_at(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= bytes_.size()) return std::size_t{0};
  std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

}  // namespace reelwright::files
