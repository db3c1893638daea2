// The probe over a real file on disk, as a user's video reaches it: any bytes
// under either container's extension give an answer whose size is the file's
// and whose texts are formed, with nothing read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "core/files/media_probe.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& file_path(bool matroska) {
  static const std::string base =
      "/tmp/reelwright-probe-fuzz-" + std::to_string(std::random_device{}());
  static const std::string mp4 = base + ".mp4", mkv = base + ".mkv";
  return matroska ? mkv : mp4;
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  using namespace reelwright::platform;
  auto file = open_file(
      path,
      {.access = Access::write, .create = Create::create_or_truncate, .private_to_user = true});
  return file && write_all(*file, std::string_view(reinterpret_cast<const char*>(data), size)) &&
         file->close_checked();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the container; the rest is the file.
  const std::string& path = file_path((data[0] & 1) != 0);
  if (!write_file(path, data + 1, size - 1)) return 0;
  const auto info = reelwright::files::probe_media_file(path);
  (void)reelwright::platform::remove_file(path);
  if (info.file_size_bytes != size - 1 || info.file_size.empty()) std::abort();
  if (info.width.has_value() != info.height.has_value()) std::abort();
  if (info.resolution && !info.height) std::abort();
  return 0;
}
