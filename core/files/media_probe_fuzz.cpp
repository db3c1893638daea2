// The probe over a real file on disk, as a user's video reaches it: any bytes
// under either container's extension give an answer whose size is the file's
// and whose texts are formed, with nothing read out of bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files/media_probe.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& file_path(bool matroska) {
  static const std::string base = "/tmp/reelwright-probe-fuzz-" + std::to_string(::getpid());
  static const std::string mp4 = base + ".mp4", mkv = base + ".mkv";
  return matroska ? mkv : mp4;
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0 && ok) {
    const ssize_t n = ::write(fd, data, size);
    ok = n > 0;
    if (ok) {
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the container; the rest is the file.
  const std::string& path = file_path((data[0] & 1) != 0);
  if (!write_file(path, data + 1, size - 1)) return 0;
  const auto info = reelwright::files::probe_media_file(path);
  ::unlink(path.c_str());
  if (info.file_size_bytes != size - 1 || info.file_size.empty()) std::abort();
  if (info.width.has_value() != info.height.has_value()) std::abort();
  if (info.resolution && !info.height) std::abort();
  return 0;
}
