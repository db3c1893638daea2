#include "core/platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "core/platform/c_path.h"
#include "core/platform/path_nul.h"

namespace reelwright::platform {

namespace {

// The only mutable global of the platform layer: null in the shipped program,
// set once by the crash tests' child before its threads start.
std::atomic<FileStepHook> step_hook{nullptr};

std::unexpected<OsError> failed_step(int code) {
  return std::unexpected(OsError::from_native(code));
}

// The one write loop: `write_once(data, size, done)` is write or pwrite at
// the offset `done` bytes on. A write that takes nothing would take nothing
// again: it fails as an input/output error instead of spinning.
template <typename WriteOnce>
OsStatus write_loop(std::string_view bytes, WriteOnce write_once) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write_once(bytes.data() + done, bytes.size() - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (n == 0) return failed_step(EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The one read call: read or pread, going on after interruptions.
ssize_t read_once(int fd, char* data, std::size_t size, const std::uint64_t* offset) {
  for (;;) {
    const ssize_t n =
        offset ? ::pread(fd, data, size, static_cast<off_t>(*offset)) : ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

int file_step() {
  const FileStepHook hook = step_hook.load(std::memory_order_relaxed);
  return hook ? hook() : 0;
}

void install_file_step_hook(FileStepHook hook) { step_hook.store(hook); }

OsStatus write_all_native(FileHandle::Native native, std::string_view bytes) {
  return write_loop(bytes, [&](const char* data, std::size_t size, std::size_t) {
    return ::write(native, data, size);
  });
}

OsStatus write_all(const FileHandle& file, std::string_view bytes) {
  if (const int code = file_step()) return failed_step(code);
  return write_all_native(native_of(file), bytes);
}

OsStatus write_all_at(const FileHandle& file, std::string_view bytes, std::uint64_t offset) {
  if (const int code = file_step()) return failed_step(code);
  return write_loop(bytes, [&](const char* data, std::size_t size, std::size_t done) {
    return ::pwrite(native_of(file), data, size, static_cast<off_t>(offset + done));
  });
}

OsStatus set_size(const FileHandle& file, std::uint64_t size) {
  if (::ftruncate(native_of(file), static_cast<off_t>(size)) != 0)
    return std::unexpected(last_os_error());
  return {};
}

OsStatus sync_data(const FileHandle& file) {
  if (const int code = file_step()) return failed_step(code);
  if (::fdatasync(native_of(file)) != 0) return std::unexpected(last_os_error());
  return {};
}

OsStatus sync_folder(std::string_view folder) {
  if (const int code = file_step()) return failed_step(code);
  if (has_nul(folder)) return std::unexpected(OsError::of(Errc::invalid_name));
  const FileHandle dir = adopt_native(
      ::open(folder.empty() ? "." : CPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::unexpected(last_os_error());
  if (::fsync(native_of(dir)) != 0) return std::unexpected(last_os_error());
  return {};
}

OsResult<std::size_t> read_some(const FileHandle& file, std::span<std::byte> buffer) {
  const ssize_t n =
      read_once(native_of(file), reinterpret_cast<char*>(buffer.data()), buffer.size(), nullptr);
  if (n < 0) return std::unexpected(last_os_error());
  return static_cast<std::size_t>(n);
}

OsResult<std::size_t> read_at(const FileHandle& file, std::span<std::byte> buffer,
                              std::uint64_t offset) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::uint64_t at = offset + filled;
    // The system takes a signed offset; past that range there is nothing to read.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - filled) break;
    const ssize_t n = read_once(native_of(file), reinterpret_cast<char*>(buffer.data()) + filled,
                                buffer.size() - filled, &at);
    if (n < 0) return std::unexpected(last_os_error());
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

OsResult<std::string> read_all(const FileHandle& file, std::size_t size_hint) {
  // The hint is a first guess: the file may grow or shrink while it is read,
  // and the buffer is not cleared before the read fills it.
  std::string text;
  std::size_t capacity = size_hint + 1;
  int failed = 0;
  for (std::size_t filled = 0;;) {
    text.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      while (filled < size) {
        const ssize_t n = read_once(native_of(file), data + filled, size - filled, nullptr);
        if (n == 0) return filled;
        if (n < 0) {
          failed = errno;
          return filled;
        }
        filled += static_cast<std::size_t>(n);
      }
      return filled;
    });
    if (failed) return std::unexpected(OsError::from_native(failed));
    if (text.size() < capacity) return text;
    capacity = capacity < (std::size_t{1} << 16) ? std::size_t{1} << 16 : capacity * 2;
  }
}

}  // namespace reelwright::platform
