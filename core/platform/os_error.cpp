/*
 * Translates between errno numbers and the Errc kinds callers branch on, and turns either into
 * message text. Numbers from the system enter through from_native; failures the program decides
 * enter through of, which picks a number and sends it through the same table. The two switches
 * must therefore agree, or of would return another kind than it was asked for.
 */
#include "core/platform/os_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace reelwright::platform {

Errc kind_of_native(std::int32_t native) {
  switch (native) {
    case ENOENT:
      return Errc::not_found;
    case EEXIST:
      return Errc::exists;
    case ENOTDIR:
      return Errc::not_a_directory;
    case EISDIR:
      return Errc::is_a_directory;
    case ENOTEMPTY:
      return Errc::not_empty;
    case EACCES:
    case EPERM:
      return Errc::access_denied;
    case EBUSY:
    case ETXTBSY:
      return Errc::busy;
    case EXDEV:
      return Errc::cross_device;
    // On Linux EAGAIN has the same value, so it lands here too; a case of its own would be a
    // duplicate label and not compile.
    case EWOULDBLOCK:
      return Errc::would_block;
    case ENOLCK:
      return Errc::no_locks;
    case EOPNOTSUPP:
    case ENOSYS:
      return Errc::not_supported;
    case EINVAL:
      return Errc::invalid_name;
    case ENAMETOOLONG:
      return Errc::name_too_long;
    case ENOSPC:
    case EDQUOT:
      return Errc::no_space;
    case EROFS:
      return Errc::read_only_volume;
    case EINTR:
      return Errc::interrupted;
    case EIO:
      return Errc::io;
    case ELOOP:
      return Errc::loop;
    default:
      return Errc::other;
  }
}

OsError OsError::from_native(std::int32_t native) {
  return OsError{kind_of_native(native), native};
}

// Where several numbers share a kind, one stands for all: access_denied always becomes EACCES, so
// an EPERM turned into its kind and back reads differently.
OsError OsError::of(Errc kind) {
  switch (kind) {
    case Errc::not_found:
      return from_native(ENOENT);
    case Errc::exists:
      return from_native(EEXIST);
    case Errc::not_a_directory:
      return from_native(ENOTDIR);
    case Errc::is_a_directory:
      return from_native(EISDIR);
    case Errc::not_empty:
      return from_native(ENOTEMPTY);
    case Errc::access_denied:
      return from_native(EACCES);
    case Errc::busy:
      return from_native(EBUSY);
    case Errc::cross_device:
      return from_native(EXDEV);
    case Errc::would_block:
      return from_native(EWOULDBLOCK);
    case Errc::no_locks:
      return from_native(ENOLCK);
    case Errc::not_supported:
      return from_native(EOPNOTSUPP);
    case Errc::invalid_name:
      return from_native(EINVAL);
    case Errc::name_too_long:
      return from_native(ENAMETOOLONG);
    case Errc::no_space:
      return from_native(ENOSPC);
    case Errc::read_only_volume:
      return from_native(EROFS);
    case Errc::interrupted:
      return from_native(EINTR);
    case Errc::io:
      return from_native(EIO);
    case Errc::loop:
      return from_native(ELOOP);
    case Errc::not_regular_file:
    case Errc::no_safe_move:
    case Errc::other:
      break;
  }
  // No single errno value fits these kinds, so the kind is set directly and native stays 0, which
  // text() tests before choosing its own wording.
  return OsError{kind, 0};
}

std::string OsError::text() const {
  if (native == 0) {
    if (kind == Errc::not_regular_file) return "not a regular file";
    if (kind == Errc::no_safe_move)
      return "this volume offers no way to move a file without risking replacing another "
             "(no no-replace rename, hard link or symbolic link); nothing was moved";
  }
  return os_error_text(native);
}

// A later library call may overwrite errno, so call this straight after the failure, before any
// cleanup or logging.
OsError last_os_error() { return OsError::from_native(errno); }

std::string os_error_text(std::int32_t native) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(native, buffer, sizeof buffer);
  std::string message = text ? text : "Unknown error";
  // The emptiness test comes first because back() on an empty string is undefined, as would happen
  // with a message of white space alone.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\t'))
    message.pop_back();
  return fmt::format("{} (os error {})", message, native);
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace reelwright::platform
