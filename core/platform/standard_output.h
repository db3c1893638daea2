// Writing text to the process's standard output and error (or files
// standing in for them) from anywhere, without failing: the program's one
// writer of its standard streams.
#pragma once

#include <string_view>

#include "core/platform/file_handle.h"

namespace reelwright::platform {

// Where text is written: standard output, standard error, or an open file
// standing in for one (a test's). Copyable; it owns nothing.
class TextOutput {
 public:
  [[nodiscard]] static TextOutput standard_output() noexcept { return TextOutput(Stream::output); }
  [[nodiscard]] static TextOutput standard_error() noexcept { return TextOutput(Stream::error); }
  // `file` must stay open while this is used.
  explicit TextOutput(const FileHandle& file) noexcept : stream_(Stream::file), file_(&file) {}

  // Writes all of `text` at once, after whatever the C and C++ streams
  // hold for the same stream, an interrupted write resumed. A closed,
  // missing or broken stream (a reader gone) is ignored: no error, and no
  // signal ending the process. Any thread.
  void write(std::string_view text) const noexcept;

 private:
  enum class Stream : unsigned char { output, error, file };
  explicit TextOutput(Stream stream) noexcept : stream_(stream) {}

  Stream stream_;
  const FileHandle* file_ = nullptr;
};

// For the whole process from now on: a write to a pipe whose reader has
// gone (`| head`) fails quietly instead of ending the process, whoever
// writes (a network library's sockets too). Call before other threads run.
void keep_running_when_readers_leave() noexcept;

// TextOutput::standard_output().write(text).
void write_standard_output(std::string_view text) noexcept;

}  // namespace reelwright::platform
