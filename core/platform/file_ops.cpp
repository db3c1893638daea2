#include "core/platform/file_ops.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/file_io.h"
#include "core/platform/held_files.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"

namespace reelwright::platform {

namespace fs = std::filesystem;

std::string OsError::text() const {
  if (code == kNotRegularFile) return "not a regular file";
  if (code == kNoSafeMove)
    return "this volume offers no way to move a file without risking replacing another "
           "(no no-replace rename, hard link or exclusive create); nothing was moved";
  return os_error_text(code);
}

namespace {

std::unexpected<OsError> os_fail(int code) { return std::unexpected(OsError{code}); }
std::unexpected<OsError> last_fail() { return os_fail(errno); }

using Fd = UniqueFd;

// The system would take a path only up to its first NUL: another file.
bool cut_short(const fs::path& path) { return has_nul(path.native()); }

// A step of the crash tests' seam (file_io.h): the errno to fail with.
std::optional<std::unexpected<OsError>> step_fails() {
  if (const int code = file_step()) return os_fail(code);
  return std::nullopt;
}

// The identity a claim's text carries: the file the move or copy puts at
// the target (a copy's original, whose identity its journal records).
struct ClaimOf {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

ClaimOf claim_of(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool is_claim_link(const fs::path& at, const std::string& text, struct stat* found = nullptr) {
  struct stat st;
  if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  if (found) *found = st;
  std::string stored(text.size() + 1, '\0');
  const ssize_t n = ::readlink(at.c_str(), stored.data(), stored.size());
  return n == static_cast<ssize_t>(text.size()) && stored.compare(0, text.size(), text) == 0;
}

// Removes the entry `claim` made at `to`, but only while it is still that
// entry: whatever replaced it belongs to someone else.
void drop_claim(const fs::path& to, const struct stat& claim) {
  struct stat now;
  if (::lstat(to.c_str(), &now) == 0 && now.st_dev == claim.st_dev && now.st_ino == claim.st_ino)
    if (!step_fails()) ::unlink(to.c_str());
}

// Claims the free name `to`: a link whose text, known before it is made
// and recorded by the caller's journal, says whose claim it is, so one left
// by a kill is recognised as ours; an empty file where the volume takes no
// links. EEXIST: taken.
OsResult<struct stat> make_claim(const fs::path& to, ClaimOf of) {
  if (auto failed = step_fails()) return *failed;
  const std::string text = claim_text(of.device, of.inode);
  struct stat claim;
  if (::symlink(text.c_str(), to.c_str()) == 0) {
    if (::lstat(to.c_str(), &claim) != 0) return last_fail();
    return claim;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return last_fail();
  Fd made(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (made.get() < 0) {
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return os_fail(kNoSafeMove);
    return last_fail();  // EEXIST: taken; ENOENT: no folder yet
  }
  if (::fstat(made.get(), &claim) != 0) {
    const int code = errno;
    ::unlink(to.c_str());
    return os_fail(code);
  }
  return claim;
}

// For volumes with neither a no-replace rename nor hard links (some FUSE and
// network volumes). Looking before renaming would replace a file another
// process puts there in between; instead the name is claimed with an
// exclusive create, which such volumes do decide atomically, and the file is
// renamed over that entry only while it is still the one made here.
// Another process of ours aiming at the same name then finds it taken.
OsStatus move_over_claim(const fs::path& from, const fs::path& to, std::optional<ClaimOf> of) {
  if (!of) {
    // A move renames a link itself; looked at only here, where it is needed.
    struct stat st {};
    (void)::lstat(from.c_str(), &st);
    of = claim_of(st);
  }
  auto claim = make_claim(to, *of);
  if (!claim) return std::unexpected(claim.error());
  struct stat now;
  if (::lstat(to.c_str(), &now) != 0 || now.st_dev != claim->st_dev ||
      now.st_ino != claim->st_ino || (S_ISREG(now.st_mode) && now.st_size != 0))
    return os_fail(EEXIST);  // something replaced the claim meanwhile: it stays
  if (auto failed = step_fails()) {
    drop_claim(to, *claim);
    return *failed;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    drop_claim(to, *claim);
    return os_fail(code);
  }
  return {};
}

// A no-replace rename for file systems whose kernel driver lacks
// RENAME_NOREPLACE: a hard link fails atomically on an existing name too.
OsStatus move_without_replace_fallback(const fs::path& from, const fs::path& to,
                                       std::optional<ClaimOf> of) {
  if (auto failed = step_fails()) return *failed;
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    if (auto failed = step_fails()) return *failed;  // both names stay: nothing lost
    if (::unlink(from.c_str()) != 0) {
      const int code = errno;
      ::unlink(to.c_str());
      return os_fail(code);
    }
    return {};
  }
  if (errno == EEXIST || errno == ENOENT) return last_fail();
  return move_over_claim(from, to, of);
}

// `of`: whose claim it makes, if it must; none: the entry at `from`.
OsStatus rename_no_replace(const fs::path& from, const fs::path& to,
                           std::optional<ClaimOf> of = std::nullopt) {
  if (auto failed = step_fails()) return *failed;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    return move_without_replace_fallback(from, to, of);
  return last_fail();
}

OsStatus rename_replacing(const fs::path& from, const fs::path& to) {
  if (auto failed = step_fails()) return *failed;
  if (::rename(from.c_str(), to.c_str()) != 0) return last_fail();
  return {};
}

// Copies `length` bytes at `offset` of `in` to the same offset of `out`:
// kernel-side where the file systems allow it, plain reads otherwise.
OsStatus copy_range(int in, int out, off_t offset, off_t length) {
  off_t in_at = offset, out_at = offset;
  const off_t end = offset + length;
  while (in_at < end) {
    if (auto failed = step_fails()) return *failed;
    const ssize_t n =
        ::copy_file_range(in, &in_at, out, &out_at,
                          static_cast<std::size_t>(std::min<off_t>(end - in_at, 1 << 30)), 0);
    if (n > 0) continue;
    if (n == 0) return {};  // the file got shorter while we copied
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM)
      break;  // both offsets have advanced together; go on from there
    return last_fail();
  }
  std::vector<char> buffer(1 << 20);
  while (in_at < end) {
    const ssize_t n =
        ::pread(in, buffer.data(),
                static_cast<std::size_t>(std::min<off_t>(end - in_at, buffer.size())), in_at);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_fail();
    }
    if (auto written =
            write_all_at(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)), out_at);
        !written)
      return written;
    out_at += n;
    in_at += n;
  }
  return {};
}

// Copies the data extents only, so a sparse file stays sparse: the kernel's
// own copy writes a hole out as zeros, and a sparse "video" of a terabyte
// would fill the disk. Holes come back from the final length.
OsStatus copy_content(int in, int out, off_t size) {
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      // A file system without hole lookup: all of it is data.
      if (auto copied = copy_range(in, out, at, size - at); !copied) return copied;
      break;
    }
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (auto copied = copy_range(in, out, data, hole - data); !copied) return copied;
    at = hole;
  }
  if (::ftruncate(out, size) != 0) return last_fail();
  return {};
}

FileInfo info_of(const struct stat& st) {
  return FileInfo{S_ISDIR(st.st_mode),
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(st.st_nlink),
                  S_ISREG(st.st_mode),
                  S_ISLNK(st.st_mode),
                  static_cast<unsigned long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

constexpr std::string_view kUnfinishedCopy = ".reelwright-unfinished-copy-";
constexpr HeldName kUnfinishedCopyName{kUnfinishedCopy, ""};

// A name for a copy in progress that nothing else uses, naming its writer.
std::string unfinished_copy_name(const fs::path& folder) {
  return (folder / new_held_name(kUnfinishedCopyName)).native();
}

// Names of copies in progress: today's, and the six random letters or
// digits of those written before names carried their writer.
bool is_unfinished_copy_name(std::string_view name) {
  if (is_held_name(name, kUnfinishedCopyName)) return true;
  if (name.size() != kUnfinishedCopy.size() + 6 || !name.starts_with(kUnfinishedCopy)) return false;
  for (const char c : name.substr(kUnfinishedCopy.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Gives the unnamed file behind `fd` the name `to`, failing with EEXIST
// when `to` is taken. Through the descriptor itself where the process may;
// otherwise through its /proc entry, which any process may link.
OsStatus link_unnamed(int fd, const fs::path& to) {
  if (auto failed = step_fails()) return *failed;
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return last_fail();
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return last_fail();
}

// Where a copy is written until it is complete. Removed on every way out
// but a successful `publish`.
class CopyInProgress {
 public:
  static OsResult<CopyInProgress> create(const fs::path& folder) {
    // No name at all: nothing is left behind even when the process is killed.
    if (auto failed = step_fails()) return *failed;
    Fd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.get() >= 0) {
      // Held like a named one, for the moment it is linked under a name.
      (void)::flock(unnamed.get(), LOCK_EX);
      return CopyInProgress(std::move(unnamed), {});
    }
    // The folder is missing or unusable: its own error, for the caller to act on.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_fail();
    // Held while it is written, so that one left by a killed copy can be told
    // from one still being written (remove_abandoned_copies).
    for (int attempt = 0;; ++attempt) {
      std::string named = unfinished_copy_name(folder);
      auto fd = create_held_file(named, O_WRONLY, 0600);
      if (fd) return CopyInProgress(std::move(*fd), fs::path(std::move(named)));
      if (fd.error().code != EEXIST || attempt == 100) return std::unexpected(fd.error());
    }
  }

  CopyInProgress(CopyInProgress&& other) noexcept
      : fd_(std::move(other.fd_)), named_(std::exchange(other.named_, {})) {}
  CopyInProgress& operator=(CopyInProgress&&) = delete;
  ~CopyInProgress() {
    if (!named_.empty() && !step_fails()) ::unlink(named_.c_str());
  }

  int fd() const { return fd_.get(); }

  // Puts the finished copy of `original` at `to`.
  OsStatus publish(const fs::path& to, Overwrite overwrite, const fs::path& folder,
                   ClaimOf original) {
    if (named_.empty()) {
      if (overwrite == Overwrite::Refuse) return link_unnamed(fd_.get(), to);
      // Linking never replaces: link under a free name, then rename over.
      for (int attempt = 0;; ++attempt) {
        std::string name = unfinished_copy_name(folder);
        auto linked = link_unnamed(fd_.get(), name);
        if (linked) {
          named_ = std::move(name);
          break;
        }
        if (linked.error().code != EEXIST || attempt == 100) return linked;
      }
      return place(to, overwrite, original);
    }
    // A second descriptor keeps the lock until the file has its final name.
    const Fd keeps_lock(::dup(fd_.get()));
    // A full disk or a network share can report a lost write only here.
    if (fd_.close_checked() != 0) return last_fail();
    return place(to, overwrite, original);
  }

 private:
  OsStatus place(const fs::path& to, Overwrite overwrite, ClaimOf original) {
    OsStatus placed = overwrite == Overwrite::Refuse ? rename_no_replace(named_, to, original)
                                                     : rename_replacing(named_, to);
    if (placed) named_.clear();
    return placed;
  }

  CopyInProgress(Fd fd, fs::path named) : fd_(std::move(fd)), named_(std::move(named)) {}

  Fd fd_;
  fs::path named_;  // empty while the file has no name
};

}  // namespace

OsStatus move_file(const fs::path& from, const fs::path& to, Overwrite overwrite) {
  if (cut_short(from) || cut_short(to)) return os_fail(EINVAL);
  if (overwrite == Overwrite::Refuse) return rename_no_replace(from, to);
  return rename_replacing(from, to);
}

OsResult<UniqueFd> open_regular_file(const fs::path& path) {
  if (cut_short(path)) return os_fail(EINVAL);
  // Non-blocking, so a pipe without a writer opens at once and is refused.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return last_fail();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_fail();
  if (S_ISDIR(st.st_mode)) return os_fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return os_fail(kNotRegularFile);
  if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

OsStatus copy_file(const fs::path& from, const fs::path& to, Overwrite overwrite) {
  if (cut_short(to)) return os_fail(EINVAL);
  auto in = open_regular_file(from);
  if (!in) return std::unexpected(in.error());
  struct stat st;
  if (::fstat(in->get(), &st) != 0) return last_fail();

  // Beside the target so that naming it stays on one file system.
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  auto out = CopyInProgress::create(folder);
  if (!out) return std::unexpected(out.error());
  if (auto copied = copy_content(in->get(), out->fd(), st.st_size); !copied) return copied;
  if (auto failed = step_fails()) return *failed;
  if (::fchmod(out->fd(), st.st_mode & 07777) != 0) return last_fail();
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out->fd(), times) != 0) return last_fail();
  return out->publish(to, overwrite, folder, claim_of(st));
}

OsStatus create_symlink(const fs::path& target, const fs::path& link) {
  if (cut_short(target) || cut_short(link)) return os_fail(EINVAL);
  if (auto failed = step_fails()) return *failed;
  if (::symlink(target.c_str(), link.c_str()) != 0) return last_fail();
  return {};
}

OsStatus remove_file(const fs::path& path) {
  if (cut_short(path)) return os_fail(EINVAL);
  // unlink needs write access to the folder only, so a read-only file goes too.
  if (auto failed = step_fails()) return *failed;
  if (::unlink(path.c_str()) != 0) return last_fail();
  return {};
}

OsResult<FileInfo> metadata(const fs::path& path) {
  if (cut_short(path)) return os_fail(EINVAL);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_fail();
  return info_of(st);
}

OsResult<FileInfo> link_metadata(const fs::path& path) {
  if (cut_short(path)) return os_fail(EINVAL);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return last_fail();
  return info_of(st);
}

OsResult<fs::path> canonical_path(const fs::path& path) {
  if (cut_short(path)) return os_fail(EINVAL);
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return last_fail();
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

void remove_abandoned_copies(const fs::path& folder) {
  remove_abandoned_files(folder, is_unfinished_copy_name);
}

std::string claim_text(unsigned long long device, unsigned long long inode) {
  return fmt::format(".reelwright-claim-{:x}-{:x}", device, inode);
}

bool remove_claim(const fs::path& at, unsigned long long device, unsigned long long inode) {
  if (cut_short(at)) return false;
  struct stat claim;
  if (!is_claim_link(at, claim_text(device, inode), &claim)) return false;
  drop_claim(at, claim);
  return ::lstat(at.c_str(), &claim) != 0;
}

}  // namespace reelwright::platform
