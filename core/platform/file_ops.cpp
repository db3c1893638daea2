#include "core/platform/file_ops.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/c_path.h"
#include "core/platform/directory.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/held_files.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {

namespace {

std::unexpected<OsError> os_fail(int code) { return std::unexpected(OsError::from_native(code)); }
std::unexpected<OsError> os_fail(Errc kind) { return std::unexpected(OsError::of(kind)); }
std::unexpected<OsError> last_fail() { return std::unexpected(last_os_error()); }

using Fd = FileHandle;

// The system would take a path only up to its first NUL: another file.
bool cut_short(std::string_view path) { return has_nul(path); }

// A step of the crash tests' seam (file_io.h): the errno to fail with.
std::optional<std::unexpected<OsError>> step_fails() {
  if (const int code = file_step()) return os_fail(code);
  return std::nullopt;
}

// A claim's text: a held name (".reelwright-claim-XXXXXXXX.<pid>@<host>"),
// so whoever meets one knows whose it is and whether its maker is gone.
constexpr HeldName kClaimName{".reelwright-claim-", ""};
constexpr HeldName kTakenAway{".reelwright-gone-", ""};

// Claims made before their text named a maker: ".reelwright-claim-<dev>-<ino>".
bool is_old_claim_text(std::string_view text) {
  constexpr std::string_view prefix = ".reelwright-claim-";
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  const std::size_t dash = text.find('-');
  const auto hex = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  };
  return dash != std::string_view::npos && hex(text.substr(0, dash)) && hex(text.substr(dash + 1));
}

// The claim link at `at`, with its text; none when something else is there.
std::optional<std::string> claim_at(const char* at, struct stat& st) {
  if (::lstat(at, &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char text[256];
  const ssize_t n = ::readlink(at, text, sizeof text);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof text)) return std::nullopt;
  std::string found(text, static_cast<std::size_t>(n));
  if (!is_held_name(found, kClaimName) && !is_old_claim_text(found)) return std::nullopt;
  return found;
}

// Removes the claim `claim` made at `to`, but only while it is still that
// entry: whatever replaced it belongs to someone else.
void drop_claim(const char* to, const struct stat& claim) {
  (void)take_away_entry(
      to, [id = id_of(claim)](const FileInfo& taken, std::string_view) { return taken.id == id; });
}

// Claims the free name `to` with a link whose text names this process, so
// another process of ours treats the name as taken while this one lives,
// and one left by a kill is known for garbage by anyone. EEXIST: taken.
// A volume without links offers no claim that names its maker, and nothing
// else that decides atomically: no_safe_move.
OsResult<struct stat> make_claim(const char* to) {
  if (auto failed = step_fails()) return *failed;
  const std::string text = new_held_name(kClaimName);
  if (::symlink(text.c_str(), to) != 0) {
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
      return os_fail(Errc::no_safe_move);
    return last_fail();  // EEXIST: taken; ENOENT: no folder yet
  }
  struct stat claim;
  if (::lstat(to, &claim) != 0) return last_fail();
  return claim;
}

bool no_links(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS; }

// For volumes with neither a no-replace rename nor hard links (some FUSE and
// network volumes). Looking before renaming would replace a file another
// process puts there in between; instead the name is claimed with an
// exclusive create, which such volumes do decide atomically, and the file is
// renamed over that entry only while it is still the one made here.
// Another process of ours aiming at the same name then finds it taken.
OsStatus move_over_claim(const char* from, const char* to) {
  auto claim = make_claim(to);
  if (!claim) return std::unexpected(claim.error());
  struct stat now;
  if (::lstat(to, &now) != 0 || !same_file(now, *claim))
    return os_fail(EEXIST);  // something replaced the claim meanwhile: it stays
  if (auto failed = step_fails()) {
    drop_claim(to, *claim);
    return *failed;
  }
  if (::rename(from, to) != 0) {
    const int code = errno;
    drop_claim(to, *claim);
    return os_fail(code);
  }
  return {};
}

// Whether the entry at `name` is the file `st` under another name.
StillIt is_file(const struct stat& st) {
  return [id = id_of(st)](const FileInfo& taken, std::string_view) {
    return taken.id == id && !taken.is_directory();
  };
}

// A no-replace rename for file systems whose kernel driver lacks
// RENAME_NOREPLACE: a hard link fails atomically on an existing name too.
OsStatus move_without_replace_fallback(const char* from, const char* to) {
  if (auto failed = step_fails()) return *failed;
  if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0) {
    struct stat st;
    if (::lstat(to, &st) != 0) return last_fail();
    // Both names stay if this is cut short: nothing lost, and the next
    // access finishes the move (finish_linked_move). A failure takes the
    // new name back.
    errno = 0;
    int code = file_step();
    if (code == 0) {
      const auto taken = take_away_entry(from, is_file(st));
      if (!taken) code = taken.error().native;
      if (taken && !*taken) code = EIO;  // the old name is no longer that file
    }
    if (code != 0) {
      (void)take_away_entry(to, is_file(st));
      return os_fail(code);
    }
    return {};
  }
  if (errno == EEXIST || errno == ENOENT) return last_fail();
  return move_over_claim(from, to);
}

OsStatus rename_no_replace(const char* from, const char* to) {
  if (auto failed = step_fails()) return *failed;
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    return move_without_replace_fallback(from, to);
  return last_fail();
}

OsStatus rename_replacing(const char* from, const char* to) {
  if (auto failed = step_fails()) return *failed;
  if (::rename(from, to) != 0) return last_fail();
  return {};
}

// Copies `length` bytes at `offset` of `in` to the same offset of `out`:
// kernel-side where the file systems allow it, plain reads otherwise.
// `reached`, when given, learns where the copy ended, so a caller knows
// whether the file got shorter meanwhile.
OsStatus copy_range(const FileHandle& in, const FileHandle& out, off_t offset, off_t length,
                    off_t* reached = nullptr) {
  off_t in_at = offset, out_at = offset;
  const off_t end = offset + length;
  struct Report {
    off_t* to;
    const off_t& at;
    ~Report() {
      if (to) *to = at;
    }
  } report{reached, out_at};
  while (in_at < end) {
    if (auto failed = step_fails()) return *failed;
    const ssize_t n =
        ::copy_file_range(native_of(in), &in_at, native_of(out), &out_at,
                          static_cast<std::size_t>(std::min<off_t>(end - in_at, 1 << 30)), 0);
    if (n > 0) continue;
    if (n == 0) return {};  // the file got shorter while we copied
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM)
      break;  // both offsets have advanced together; go on from there
    return last_fail();
  }
  // The kernel's copy did it all, as it mostly does: no buffer to fill.
  if (in_at >= end) return {};
  std::vector<char> buffer(1 << 20);
  while (in_at < end) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(end - in_at, buffer.size()));
    const auto n = read_at(in, std::as_writable_bytes(std::span(buffer.data(), want)),
                           static_cast<std::uint64_t>(in_at));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
    if (auto written = write_all_at(out, std::string_view(buffer.data(), *n), out_at); !written)
      return written;
    out_at += static_cast<off_t>(*n);
    in_at += static_cast<off_t>(*n);
  }
  return {};
}

// Copies the data extents only, so a sparse file stays sparse: the kernel's
// own copy writes a hole out as zeros, and a sparse "video" of a terabyte
// would fill the disk. Holes come back from the final length.
OsStatus copy_content(const FileHandle& in, const FileHandle& out, const struct stat& st) {
  const off_t size = st.st_size;
  // As many blocks as bytes: no holes to keep, and nothing to look up. The
  // copy ends at its full length, or is cut where the file got shorter and
  // only then given that length again.
  if (static_cast<unsigned long long>(st.st_blocks) * 512 >=
      static_cast<unsigned long long>(size)) {
    off_t reached = 0;
    if (auto copied = copy_range(in, out, 0, size, &reached); !copied) return copied;
    if (reached == size) return {};
    return set_size(out, static_cast<std::uint64_t>(size));
  }
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(native_of(in), at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      // A file system without hole lookup: all of it is data.
      if (auto copied = copy_range(in, out, at, size - at); !copied) return copied;
      break;
    }
    if (data >= size) break;
    off_t hole = ::lseek(native_of(in), data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (auto copied = copy_range(in, out, data, hole - data); !copied) return copied;
    at = hole;
  }
  return set_size(out, static_cast<std::uint64_t>(size));
}

// statfs's f_type of a FUSE volume.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

constexpr std::string_view kUnfinishedCopy = ".reelwright-unfinished-copy-";
constexpr HeldName kUnfinishedCopyName{kUnfinishedCopy, ""};

// A name for a copy in progress that nothing else uses, naming its writer.
std::string unfinished_copy_name(std::string_view folder) {
  return path_join(folder, new_held_name(kUnfinishedCopyName));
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

// The process's file mode mask, from its status file (Linux 4.7 on): none
// where that does not show it.
std::optional<std::uint32_t> file_mode_mask() {
  Fd status = adopt_native(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (!status.valid()) return std::nullopt;
  const auto text = read_all(status);
  if (!text) return std::nullopt;
  constexpr std::string_view kField = "\nUmask:";
  const std::size_t at = text->find(kField);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = text->find_first_not_of(" \t", at + kField.size());
  std::uint32_t mask = 0;
  const std::size_t first = i;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '7'; ++i)
    mask = mask * 8 + static_cast<std::uint32_t>((*text)[i] - '0');
  if (i == first || i - first > 4 || (i < text->size() && (*text)[i] != '\n')) return std::nullopt;
  return mask;
}

// Gives the unnamed file `file` the name `to`, failing with EEXIST
// when `to` is taken. Through the descriptor itself where the process may;
// otherwise through its /proc entry, which any process may link.
OsStatus link_unnamed(const FileHandle& file, const char* to) {
  const int fd = native_of(file);
  if (auto failed = step_fails()) return *failed;
  if (::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return last_fail();
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) return {};
  return last_fail();
}

}  // namespace

OsStatus move_file(std::string_view from, std::string_view to, Overwrite overwrite) {
  if (has_nul(from) || has_nul(to)) return os_fail(EINVAL);
  const CPath source(from), target(to);
  if (overwrite == Overwrite::Refuse) return rename_no_replace(source.c_str(), target.c_str());
  return rename_replacing(source.c_str(), target.c_str());
}

FolderModes FolderModes::of(std::string_view folder) {
  FolderModes modes;
  if (cut_short(folder)) return modes;
  const CPath path(folder.empty() ? std::string_view(".") : folder);
  struct statfs volume;
  if (::statfs(path.c_str(), &volume) != 0 || volume.f_type == kFuseMagic) return modes;
  // A default access list decides a new file's bits in place of the mask;
  // where the volume keeps no access lists, the mask alone does.
  if (::getxattr(path.c_str(), "system.posix_acl_default", nullptr, 0) >= 0 ||
      (errno != ENODATA && errno != EOPNOTSUPP))
    return modes;
  if (const auto mask = file_mode_mask()) {
    modes.known_ = true;
    modes.mask_ = *mask;
  }
  return modes;
}

bool FolderModes::keeps(std::uint32_t mode) const {
  return known_ && (mode & ~std::uint32_t{0777}) == 0 && (mode & mask_) == 0;
}

OsResult<PreparedCopy> PreparedCopy::prepare(std::string_view from, std::string_view folder,
                                             Fallback fallback, const FolderModes& modes) {
  // Its metadata read once, by the open's own check.
  struct stat st;
  auto opened = open_regular_file(from, st);
  if (!opened) return std::unexpected(opened.error());
  Fd in = std::move(*opened);
  // Made with its bits where they are kept as given; the set-id bits never
  // are (writing the data takes them away), nor a held stand-in's.
  const std::uint32_t mode = st.st_mode & 07777;
  const bool made_with_mode = modes.keeps(mode);
  auto out = create(folder, fallback, made_with_mode ? mode : 0600);
  if (!out) return std::unexpected(out.error());
  out->source_ = info_of(st);
  if (auto copied = copy_content(in, out->fd_, st); !copied) return std::unexpected(copied.error());
  if (auto failed = step_fails()) return *failed;
  if ((!made_with_mode || !out->named_.empty()) && ::fchmod(native_of(out->fd_), mode) != 0)
    return last_fail();
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(native_of(out->fd_), times) != 0) return last_fail();
  return out;
}

OsResult<PreparedCopy> PreparedCopy::create(std::string_view folder, Fallback fallback,
                                            std::uint32_t mode) {
  // No name at all: nothing is left behind even when the process is killed.
  if (auto failed = step_fails()) return *failed;
  Fd unnamed = adopt_native(
      ::open(CPath(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (unnamed.valid()) return PreparedCopy(std::move(unnamed), {}, std::string(folder));
  // The folder is missing or unusable: its own error, for the caller to act on.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_fail();
  if (fallback == Fallback::none) return os_fail(Errc::not_supported);
  // Held while it is written, so that one left by a killed copy can be told
  // from one still being written (remove_abandoned_copies).
  for (int attempt = 0;; ++attempt) {
    std::string named = unfinished_copy_name(folder);
    auto fd = create_held_file(named, HeldAccess::write);
    if (fd) return PreparedCopy(std::move(*fd), std::move(named), std::string(folder));
    if (fd.error().kind != Errc::exists || attempt == 100) return std::unexpected(fd.error());
  }
}

PreparedCopy::PreparedCopy(FileHandle fd, std::string named, std::string folder)
    : fd_(std::move(fd)), named_(std::move(named)), folder_(std::move(folder)) {}

PreparedCopy::PreparedCopy(PreparedCopy&& other) noexcept
    : fd_(std::move(other.fd_)),
      source_(other.source_),
      lock_(std::move(other.lock_)),
      named_(std::exchange(other.named_, {})),
      folder_(std::move(other.folder_)),
      synced_(other.synced_) {}

PreparedCopy::~PreparedCopy() {
  if (!named_.empty() && !step_fails()) ::unlink(named_.c_str());
}

void PreparedCopy::start_sync() {
  if (!synced_) (void)::sync_file_range(native_of(fd_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

OsStatus PreparedCopy::sync() {
  if (synced_) return {};
  if (auto failed = step_fails()) return *failed;
  if (::fdatasync(native_of(fd_)) != 0) return last_fail();
  synced_ = true;
  return {};
}

void PreparedCopy::sync_together(std::span<PreparedCopy* const> copies) {
  if (copies.empty()) return;
  if (step_fails()) return;  // each is flushed on its own when it is named
  // The copies of a folder share its volume: one look at the volume a
  // folder, one flush a volume where the file system flushes a whole volume
  // at once. A FUSE volume may leave syncfs to nobody, and a failed syncfs
  // names no file: each copy there is flushed on its own, all started first.
  std::vector<const std::string*> folders;
  std::vector<dev_t> flushed;  // flushed[i]: folders[i]'s volume, 0 when it was not
  std::vector<PreparedCopy*> one_by_one;
  for (PreparedCopy* copy : copies) {
    if (copy->synced_) continue;
    const auto seen = std::find_if(folders.begin(), folders.end(),
                                   [&](const std::string* f) { return *f == copy->folder_; });
    dev_t device = 0;
    if (seen != folders.end()) {
      device = flushed[static_cast<std::size_t>(seen - folders.begin())];
    } else {
      struct stat st;
      struct statfs volume;
      if (::fstat(native_of(copy->fd_), &st) == 0 &&
          ::fstatfs(native_of(copy->fd_), &volume) == 0 && volume.f_type != kFuseMagic) {
        device = st.st_dev;
        // A volume an earlier folder's flush took costs nothing more.
        if (std::find(flushed.begin(), flushed.end(), device) == flushed.end() &&
            ::syncfs(native_of(copy->fd_)) != 0)
          device = 0;
      }
      folders.push_back(&copy->folder_);
      flushed.push_back(device);
    }
    copy->synced_ = device != 0;
    if (!copy->synced_) one_by_one.push_back(copy);
  }
  // Every flush of its own started before any is waited for.
  for (PreparedCopy* copy : one_by_one) copy->start_sync();
  for (PreparedCopy* copy : one_by_one) (void)copy->sync();
}

OsStatus PreparedCopy::publish(std::string_view to_text, Overwrite overwrite) {
  if (cut_short(to_text)) return os_fail(EINVAL);
  const CPath to(to_text);
  // Its data on the disk first: a name that outlives a power cut must never
  // show a file of zeros.
  if (auto synced = sync(); !synced) return synced;
  if (named_.empty()) {
    if (overwrite == Overwrite::Refuse) return link_unnamed(fd_, to.c_str());
    // Linking never replaces: link under a free name, then rename over.
    // Held like a named one from the moment it has that name.
    (void)::flock(native_of(fd_), LOCK_EX);
    for (int attempt = 0;; ++attempt) {
      std::string name = unfinished_copy_name(folder_);
      auto linked = link_unnamed(fd_, name.c_str());
      if (linked) {
        named_ = std::move(name);
        break;
      }
      if (linked.error().kind != Errc::exists || attempt == 100) return linked;
    }
  } else if (fd_.valid()) {
    // A second descriptor keeps the lock until the file has its final name.
    lock_ = adopt_native(::dup(native_of(fd_)));
    // A full disk or a network share can report a lost write only here.
    if (auto closed = fd_.close_checked(); !closed) return closed;
  }
  OsStatus placed = overwrite == Overwrite::Refuse ? rename_no_replace(named_.c_str(), to.c_str())
                                                   : rename_replacing(named_.c_str(), to.c_str());
  if (placed) named_.clear();
  return placed;
}

OsStatus copy_file(std::string_view from, std::string_view to, Overwrite overwrite) {
  if (cut_short(to)) return os_fail(EINVAL);
  // Beside the target so that naming it stays on one file system.
  auto copy = PreparedCopy::prepare(from, folder_holding(to));
  if (!copy) return std::unexpected(copy.error());
  return copy->publish(to, overwrite);
}

OsStatus create_symlink(std::string_view target, std::string_view link) {
  if (cut_short(target) || cut_short(link)) return os_fail(EINVAL);
  if (auto failed = step_fails()) return *failed;
  if (::symlink(CPath(target).c_str(), CPath(link).c_str()) != 0) return last_fail();
  return {};
}

OsStatus remove_file(std::string_view path) {
  if (cut_short(path)) return os_fail(EINVAL);
  // unlink needs write access to the folder only, so a read-only file goes too.
  if (auto failed = step_fails()) return *failed;
  if (::unlink(CPath(path).c_str()) != 0) return last_fail();
  return {};
}

OsResult<std::string> canonical_path(std::string_view path) {
  if (cut_short(path)) return os_fail(EINVAL);
  char* resolved = ::realpath(CPath(path).c_str(), nullptr);
  if (resolved == nullptr) return last_fail();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

void remove_abandoned_copies(std::string_view folder) {
  // One listing for both: a batch's target folder may hold thousands.
  std::vector<std::string> copies, take_aways;
  if (auto reader = FolderReader::open(folder.empty() ? "." : folder, true)) {
    for (auto entry = reader->next(); entry && *entry; entry = reader->next()) {
      const std::string_view name = (*entry)->name;
      if (is_unfinished_copy_name(name))
        copies.emplace_back(name);
      else if (is_take_away_name(name))
        take_aways.emplace_back(name);
    }
  }
  remove_abandoned_files(folder, std::move(copies));
  remove_abandoned_take_aways(folder, take_aways);
}

Status sync_volumes(const std::vector<std::string>& folders) {
  std::vector<std::string> distinct = folders;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // A few folders are flushed themselves: their entries are what a batch
  // changed (a copy's data went to the disk before it was named), and a
  // volume's whole flush would wait for every other writer's data too.
  // Past a handful, or where a folder's own flush fails, each volume is
  // flushed once.
  constexpr std::size_t kFewFolders = 8;
  const bool few = distinct.size() <= kFewFolders;
  std::vector<dev_t> synced;
  Status result;
  const auto failed = [&](const std::string& folder, int code) {
    if (result)
      result = fail(fmt::format("couldn't flush the volume of {} to its disk: {}",
                                utf8_lossy(folder), os_error_text(code)));
  };
  for (const auto& folder : distinct) {
    if (has_nul(folder)) continue;
    Fd fd = adopt_native(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) continue;
    if (few) {
      if (const int code = file_step()) {
        failed(folder, code);
        continue;
      }
      if (::fsync(native_of(fd)) == 0) continue;
    }
    struct stat st;
    if (::fstat(native_of(fd), &st) != 0) continue;
    if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end()) continue;
    synced.push_back(st.st_dev);
    int code = file_step();
    // A write the volume lost since (EIO, ENOSPC) is reported only here.
    if (code == 0 && ::syncfs(native_of(fd)) != 0) code = errno;
    if (code != 0) failed(folder, code);
  }
  return result;
}

bool offers_safe_moves(std::string_view file) {
  if (has_nul(file)) return true;
  const auto parent = path_parent(file);
  const std::string_view folder = parent && !parent->empty() ? *parent : ".";
  // Each probe is a take-away's hidden name: one left by a kill goes with them.
  const std::string probe = path_join(folder, new_held_name(kTakenAway));
  if (file_step() != 0) return true;
  if (::symlink(".", probe.c_str()) == 0) {
    ::unlink(probe.c_str());
    return true;
  }
  if (!no_links(errno)) return true;  // unknown: the move itself will tell
  if (::linkat(AT_FDCWD, CPath(file).c_str(), AT_FDCWD, probe.c_str(), 0) == 0) {
    ::unlink(probe.c_str());
    return true;
  }
  return !no_links(errno);
}

bool is_claim(std::string_view at) {
  struct stat st;
  return !cut_short(at) && claim_at(CPath(at).c_str(), st).has_value();
}

OsResult<bool> remove_dead_claim(std::string_view at) {
  if (cut_short(at)) return false;
  struct stat st;
  const auto text = claim_at(CPath(at).c_str(), st);
  if (!text) return false;
  // One made before claims named their maker is a kill's leftover too: no
  // program of ours keeps one for long.
  const auto owner = owner_in_name(*text);
  if (owner ? !writer_gone(*owner, st.st_mtim.tv_sec, folder_holding(at))
            : !is_old_claim_text(*text))
    return false;
  return take_away_entry(at, [&, id = id_of(st)](const FileInfo& taken, std::string_view now) {
    struct stat again;
    return taken.id == id && claim_at(CPath(now).c_str(), again) == text;
  });
}

bool finish_linked_move(std::string_view source, std::string_view target, const FileId& taken) {
  if (cut_short(source) || cut_short(target)) return false;
  struct stat from, to;
  if (::lstat(CPath(source).c_str(), &from) != 0 || ::lstat(CPath(target).c_str(), &to) != 0)
    return false;
  if (!same_file(from, to) || !S_ISREG(to.st_mode) ||
      static_cast<std::uint64_t>(to.st_ino) != taken.file || to.st_nlink < 2)
    return false;
  return take_away_entry(source, is_file(to)).value_or(false);
}

}  // namespace reelwright::platform
