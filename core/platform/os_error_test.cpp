/*
 * Checks the mapping from a system error number to its message and its kind. Fixed texts are
 * compared first. A table then runs each number through both kind_of_native and from_native, and
 * each named kind back through of; the errno route comes last.
 */
#include "core/platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace reelwright::platform {
namespace {

// The expected words and numbers are those of glibc on Linux; another C library may word the same
// error differently.
TEST(OsError, TextCarriesMessageAndCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(OsError::from_native(EXDEV).text(), "Invalid cross-device link (os error 18)");
  // The program's own failures read as they always have.
  EXPECT_EQ(OsError::of(Errc::not_regular_file).text(), "not a regular file");
  EXPECT_EQ(OsError::of(Errc::no_safe_move).text(),
            "this volume offers no way to move a file without risking replacing another "
            "(no no-replace rename, hard link or symbolic link); nothing was moved");
  EXPECT_EQ(OsError::of(Errc::invalid_name).text(), "Invalid argument (os error 22)");
  EXPECT_EQ(OsError::of(Errc::exists).text(), "File exists (os error 17)");
}

TEST(OsError, EachNumberCallersBranchOnHasItsKind) {
  const struct {
    int native;
    Errc kind;
  } cases[] = {
      {ENOENT, Errc::not_found},
      {EEXIST, Errc::exists},
      {ENOTDIR, Errc::not_a_directory},
      {EISDIR, Errc::is_a_directory},
      {EWOULDBLOCK, Errc::would_block},
      {ENOLCK, Errc::no_locks},
      {EINTR, Errc::interrupted},
      {EXDEV, Errc::cross_device},
      {ENOSPC, Errc::no_space},
      {EROFS, Errc::read_only_volume},
      {EOPNOTSUPP, Errc::not_supported},
      {ELOOP, Errc::loop},
      {E2BIG, Errc::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of_native(c.native), c.kind) << c.native;
    const OsError error = OsError::from_native(c.native);
    EXPECT_EQ(error.kind, c.kind);
    // The number has to survive even where the kind is other: E2BIG has no kind of its own here,
    // so only native still tells it apart.
    EXPECT_EQ(error.native, c.native);
    // A kind the program names itself gives back a number of that kind.
    if (c.kind != Errc::other) {
      EXPECT_EQ(OsError::of(c.kind).kind, c.kind) << c.native;
    }
  }
  // Set right before the read, since a library call in between may overwrite errno.
  errno = ENOTDIR;
  EXPECT_EQ(last_os_error().kind, Errc::not_a_directory);
}

}  // namespace
}  // namespace reelwright::platform
