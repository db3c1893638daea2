// The system's failures in the program's own terms: a kind that callers
// branch on, the system's own number for the text, and the one form of
// message every error of the program carries.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace reelwright::platform {

// What went wrong, as callers need to tell it apart. The system's number
// stays in OsError::native for the text; callers never compare numbers.
enum class Errc : std::uint8_t {
  other,
  not_found,
  exists,
  not_a_directory,
  is_a_directory,
  not_empty,
  not_regular_file,  // a pipe, a device or a socket where a file was wanted
  access_denied,
  busy,
  cross_device,
  would_block,  // a lock another holder has
  no_locks,     // the volume has no locks (an NFS mount without its lock service)
  not_supported,
  invalid_name,  // includes a path holding a NUL, refused before the system sees it
  name_too_long,
  no_space,
  read_only_volume,
  interrupted,
  io,
  loop,  // too many links, or a link where none is followed
  // A no-replace move refused because the volume offers nothing atomic to
  // decide it by (no no-replace rename, no hard link, no exclusive create).
  no_safe_move,
};

struct OsError {
  Errc kind = Errc::other;
  // The system's number (errno here), or 0 for a failure the system did not
  // report (not_regular_file, no_safe_move found by the program itself).
  std::int32_t native = 0;

  // A failure the system reported with `native`.
  [[nodiscard]] static OsError from_native(std::int32_t native);
  // A failure of this kind the program itself decides (a NUL in a path, a
  // name taken), with the number the system would have given it, so its
  // text reads as the system's would.
  [[nodiscard]] static OsError of(Errc kind);

  // "File exists (os error 17)"; "not a regular file" for one found by the
  // program; the no-safe-move explanation.
  [[nodiscard]] std::string text() const;
};

using OsStatus = std::expected<void, OsError>;
template <typename T>
using OsResult = std::expected<T, OsError>;

// The kind of the system's number `native`.
[[nodiscard]] Errc kind_of_native(std::int32_t native);

// The failure the last system call reported (errno, read at the call).
[[nodiscard]] OsError last_os_error();

// The system's message for its number `native`, trailing white space
// removed, then " (os error N)", e.g. "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error_text(std::int32_t native);

// last_os_error().text().
[[nodiscard]] std::string last_os_error_text();

}  // namespace reelwright::platform
