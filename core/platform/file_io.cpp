#include "core/platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace reelwright::platform {

namespace {

// The only mutable global of the platform layer: null in the shipped program,
// set once by the crash tests' child before its threads start.
std::atomic<FileStepHook> step_hook{nullptr};

}  // namespace

int file_step() {
  const FileStepHook hook = step_hook.load(std::memory_order_relaxed);
  return hook ? hook() : 0;
}

void install_file_step_hook(FileStepHook hook) { step_hook.store(hook); }

OsStatus write_all(int fd, std::string_view bytes) {
  if (const int code = file_step()) return std::unexpected(OsError{code});
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError{errno});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

OsStatus write_all_at(int fd, std::string_view bytes, off_t offset) {
  if (const int code = file_step()) return std::unexpected(OsError{code});
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError{errno});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return {};
}

OsStatus sync_data(int fd) {
  if (const int code = file_step()) return std::unexpected(OsError{code});
  if (::fdatasync(fd) != 0) return std::unexpected(OsError{errno});
  return {};
}

OsStatus sync_folder(const std::string& folder) {
  if (const int code = file_step()) return std::unexpected(OsError{code});
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError{errno});
  const int synced = ::fsync(fd);
  const int code = errno;
  ::close(fd);
  if (synced != 0) return std::unexpected(OsError{code});
  return {};
}

OsResult<std::size_t> read_some(int fd, std::string& buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(OsError{errno});
  }
}

OsResult<std::string> read_all(int fd, std::size_t size_hint) {
  // The hint is a first guess: the file may grow or shrink while it is read,
  // and the buffer is not cleared before the read fills it.
  std::string text;
  std::size_t capacity = size_hint + 1;
  int failed = 0;
  for (std::size_t filled = 0;;) {
    text.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      while (filled < size) {
        const ssize_t n = ::read(fd, data + filled, size - filled);
        if (n == 0) return filled;
        if (n < 0) {
          if (errno == EINTR) continue;
          failed = errno;
          return filled;
        }
        filled += static_cast<std::size_t>(n);
      }
      return filled;
    });
    if (failed) return std::unexpected(OsError{failed});
    if (text.size() < capacity) return text;
    capacity = capacity < (std::size_t{1} << 16) ? std::size_t{1} << 16 : capacity * 2;
  }
}

}  // namespace reelwright::platform
