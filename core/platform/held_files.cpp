#include "core/platform/held_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/c_path.h"
#include "core/platform/directory.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/path_text.h"
#include "core/platform/stat_info.h"

namespace reelwright::platform {

namespace {

using Owner = WriterTag;

// The owner named in `text` at `at`; none when it is not a tag.
std::optional<Owner> owner_at(std::string_view text, std::size_t at, std::size_t* end = nullptr) {
  return parse_writer_tag(text, at, end);
}

// The owner part of a held file's name: ".<tag>" after the random digits,
// found from the last "@".
std::optional<Owner> owner_of_name(std::string_view name, std::size_t* from = nullptr,
                                   std::size_t* end = nullptr) {
  const std::size_t at = name.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t dot = name.rfind('.', at);
  if (dot == std::string_view::npos) return std::nullopt;
  if (from) *from = dot + 1;
  return owner_at(name, dot + 1, end);
}

// The whole text of a small file (a lock entry of a volume without links);
// empty when it cannot be read.
std::string small_text(const char* path) {
  FileHandle fd = adopt_native(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (native_of(fd) < 0) return {};
  auto text = read_all(fd, 1024);
  return text ? std::move(*text) : std::string();
}

constexpr HeldName kTakenAway{".reelwright-gone-", ""};

// The names in `folder` ("" is the current one) that `wanted` accepts, in
// the order the folder lists them; none when it cannot be listed.
template <typename Wanted>
std::vector<std::string> names_in(std::string_view folder, const Wanted& wanted) {
  std::vector<std::string> found;
  auto reader = FolderReader::open(folder.empty() ? "." : folder, true);
  if (!reader) return found;
  for (auto entry = reader->next(); entry && *entry; entry = reader->next())
    if (wanted((*entry)->name)) found.emplace_back((*entry)->name);
  return found;
}

OsStatus make_lock_entry(const char* path, const std::string& tag);

// How long ago `changed` (seconds since the epoch, an entry's time) was by
// the clock of the volume holding `folder`: an entry made there now tells.
// Its name is a take-away's, so one left by a kill goes as theirs do.
std::optional<std::int64_t> age_on_volume(std::string_view folder, std::int64_t changed) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string probe = path_join(folder, new_held_name(kTakenAway));
    auto made = make_lock_entry(probe.c_str(), this_writer_tag());
    if (!made) {
      if (made.error().kind == Errc::exists) continue;
      return std::nullopt;
    }
    struct stat st;
    const bool known = ::lstat(probe.c_str(), &st) == 0;
    if (file_step() == 0) ::unlink(probe.c_str());
    if (!known) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) - changed;
  }
  return std::nullopt;
}

// The age, asked of the volume at most once.
struct LazyAge {
  std::string_view folder;
  std::int64_t changed;
  std::optional<std::optional<std::int64_t>> known = {};
  std::optional<std::int64_t> operator()() {
    if (!known) known = age_on_volume(folder, changed);
    return *known;
  }
};

bool unchanged_for(LazyAge& age, std::chrono::seconds limit) {
  const auto old = age();
  return old && *old > limit.count();
}

// The rule: what this process can ask decides; a writer it cannot ask (on
// another host, in another boot, in a pid namespace it cannot see into) is
// gone only once its entry has been left unchanged for kForeignHeldFileAge
// by the clock of the volume it is on.
bool writer_gone(const Owner& owner, std::int64_t changed, std::string_view folder) {
  LazyAge age{folder, changed};
  switch (writer_state(owner, changed, [&] { return age(); })) {
    case WriterState::gone:
      return true;
    case WriterState::this_process:
    case WriterState::running:
      return false;
    case WriterState::unknown:
      break;
  }
  return unchanged_for(age, kForeignHeldFileAge);
}

// Whether the held file at `path` with status `st` and `owner` is
// abandoned, given whether its lock was taken where locks exclude: that
// proves its writer gone, whatever its name says.
bool abandoned(const std::optional<Owner>& owner, const struct stat& st, bool locked,
               std::string_view path) {
  if (locked) return true;
  const std::string folder = folder_holding(path);
  if (owner) return writer_gone(*owner, st.st_mtim.tv_sec, folder);
  LazyAge age{folder, st.st_mtim.tv_sec};
  return unchanged_for(age, kForeignHeldFileAge);
}

// `fd` is still the file named `path`: a remover that took it first may
// have unlinked it, and a file with no name records nothing.
bool still_named(int fd, const char* path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path, &named) == 0 &&
         same_file(held, named);
}

bool all_hex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string owner_tag() { return this_writer_tag(); }

bool writer_gone(std::string_view owner, std::int64_t changed, std::string_view folder) {
  std::size_t end = 0;
  const auto found = owner_at(owner, 0, &end);
  if (!found || end != owner.size()) return false;
  return writer_gone(*found, changed, folder);
}

std::optional<std::string_view> owner_in_name(std::string_view name) {
  std::size_t from = 0, end = 0;
  if (!owner_of_name(name, &from, &end)) return std::nullopt;
  return name.substr(from, end - from);
}

bool lock_excludes_others(std::string_view path) {
  FileHandle second = adopt_native(
      ::open(CPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (native_of(second) < 0) return false;
  return ::flock(native_of(second), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

OsResult<FileLock> FileLock::try_lock(const FileHandle& file, std::string_view path) {
  while (::flock(native_of(file), LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return std::unexpected(last_os_error());
  return FileLock(lock_excludes_others(path));
}

OsResult<FileLock> FileLock::lock(const FileHandle& file, std::string_view path) {
  while (::flock(native_of(file), LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(last_os_error());
  return FileLock(lock_excludes_others(path));
}

namespace {

// Puts the entry taken away to `taken` back at `path` without replacing
// anything that came there since: a link is made again with its text, a
// file gets its name back by a hard link or a no-replace rename. Where the
// volume has neither, it is renamed back only while `path` is free.
void put_back(const char* taken, const char* path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    char text[4096];
    const ssize_t n = ::readlink(taken, text, sizeof text - 1);
    if (n >= 0) {
      text[n] = '\0';
      if (::symlink(text, path) == 0) ::unlink(taken);
    }
    return;
  }
  if (::linkat(AT_FDCWD, taken, AT_FDCWD, path, 0) == 0) {
    ::unlink(taken);
    return;
  }
  if (::renameat2(AT_FDCWD, taken, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) return;
  struct stat there;
  if (::lstat(path, &there) != 0 && errno == ENOENT) ::rename(taken, path);
}

}  // namespace

OsResult<bool> take_away_entry(std::string_view at, const StillIt& still_it) {
  if (has_nul(at)) return std::unexpected(OsError::from_native(EINVAL));
  const CPath path(at);
  const std::string folder = folder_holding(at);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string taken = path_join(folder, new_held_name(kTakenAway));
    if (const int code = file_step()) return std::unexpected(OsError::from_native(code));
    // No-replace where the volume has it: the fresh name is surely free.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, taken.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      if (errno == ENOENT) return false;  // gone meanwhile: nothing of it to take
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return std::unexpected(OsError::from_native(errno));
      if (::rename(path.c_str(), taken.c_str()) != 0) {
        if (errno == ENOENT) return false;
        return std::unexpected(OsError::from_native(errno));
      }
    }
    struct stat st;
    if (::lstat(taken.c_str(), &st) != 0) return std::unexpected(OsError::from_native(errno));
    // Removed, or given its name back: a failure never leaves it hidden.
    if (!S_ISDIR(st.st_mode) && still_it(info_of(st), taken)) {
      int code = file_step();
      if (code == 0 && ::unlink(taken.c_str()) == 0) return true;
      if (code == 0) code = errno;
      put_back(taken.c_str(), path.c_str(), st);
      return std::unexpected(OsError::from_native(code));
    }
    put_back(taken.c_str(), path.c_str(), st);
    return false;
  }
  return false;
}

bool is_take_away_name(std::string_view name) { return is_held_name(name, kTakenAway); }

void remove_abandoned_take_aways(std::string_view folder) {
  remove_abandoned_take_aways(folder, names_in(folder, is_take_away_name));
}

void remove_abandoned_take_aways(std::string_view folder, std::span<const std::string> names) {
  for (const auto& name : names) {
    if (!is_take_away_name(name)) continue;
    const std::string path = path_join(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    const auto owner = owner_of_name(name);
    // A rename keeps the entry's times: its change time says when it was taken.
    if (!owner || !writer_gone(*owner, st.st_ctim.tv_sec, folder.empty() ? "." : folder)) continue;
    // What a take-away removes: a link, another name of a file, a lock file
    // (its text an owner's).
    bool removable = S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1);
    if (!removable && S_ISREG(st.st_mode) && st.st_size < 256) {
      const std::string text = small_text(path.c_str());
      std::size_t end = 0;
      removable = owner_at(text, 0, &end) && end == text.size();
    }
    if (removable && file_step() == 0) ::unlink(path.c_str());
  }
}

std::string new_held_name(const HeldName& shape) {
  unsigned char random[4] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy yet (early boot): the clock differs from try to try.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(now.tv_nsec >> (i * 7));
  }
  return fmt::format("{}{:02x}{:02x}{:02x}{:02x}.{}{}", shape.prefix, random[0], random[1],
                     random[2], random[3], owner_tag(), shape.suffix);
}

bool is_held_name(std::string_view candidate, const HeldName& shape) {
  if (candidate.size() < shape.prefix.size() + 8 + shape.suffix.size() ||
      !candidate.starts_with(shape.prefix) || !candidate.ends_with(shape.suffix))
    return false;
  std::string_view middle = candidate.substr(
      shape.prefix.size(), candidate.size() - shape.prefix.size() - shape.suffix.size());
  if (middle.size() < 8 || !all_hex(middle.substr(0, 8))) return false;
  if (middle.size() == 8) return true;
  if (middle[8] != '.') return false;
  std::size_t end = 0;
  return owner_at(middle, 9, &end) && end == middle.size();
}

OsResult<FileHandle> create_held_file(std::string_view at, HeldAccess access,
                                      bool private_to_user) {
  if (has_nul(at)) return std::unexpected(OsError::from_native(EINVAL));
  if (const int code = file_step()) return std::unexpected(OsError::from_native(code));
  const CPath path(at);
  const int flags = O_WRONLY | (access == HeldAccess::append ? O_APPEND : 0);
  const mode_t mode = private_to_user ? 0600 : 0666;
  FileHandle fd =
      adopt_native(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (native_of(fd) < 0) return std::unexpected(OsError::from_native(errno));
  // A remover holds the lock only while it looks, so this waits briefly;
  // on a volume without locks the name tells the owner.
  if (!FileLock::lock(fd, at)) return fd;
  if (!still_named(native_of(fd), path.c_str()))
    return std::unexpected(OsError::from_native(EEXIST));
  return fd;
}

std::optional<FileHandle> take_abandoned_file(std::string_view at) {
  const CPath path(at);
  FileHandle fd =
      adopt_native(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (native_of(fd) < 0) return std::nullopt;
  struct stat st;
  if (::fstat(native_of(fd), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto lock = FileLock::try_lock(fd, at);
  if (!lock && lock.error().kind == Errc::would_block) return std::nullopt;  // running
  // A lock granted to everyone says nothing: the writer is asked about then.
  const bool locked = lock && lock->excludes();
  const auto name = path_file_name(at);
  if (!abandoned(owner_of_name(name.value_or("")), st, locked, at)) return std::nullopt;
  if (!still_named(native_of(fd), path.c_str())) return std::nullopt;
  return fd;
}

namespace {

std::vector<AbandonedFile> take_abandoned_files_named(std::string_view folder,
                                                      std::vector<std::string> found) {
  std::vector<AbandonedFile> taken;
  std::sort(found.begin(), found.end());
  for (const auto& name : found) {
    std::string path = path_join(folder, name);
    if (auto held = take_abandoned_file(path))
      taken.push_back(AbandonedFile{std::move(path), std::move(*held)});
  }
  return taken;
}

}  // namespace

std::vector<AbandonedFile> take_abandoned_files(
    std::string_view folder, const std::function<bool(std::string_view name)>& is_ours) {
  return take_abandoned_files_named(folder, names_in(folder, is_ours));
}

void remove_abandoned_files(std::string_view folder,
                            const std::function<bool(std::string_view name)>& is_ours) {
  remove_abandoned_files(folder, names_in(folder, is_ours));
}

void remove_abandoned_files(std::string_view folder, std::vector<std::string> names) {
  for (const auto& file : take_abandoned_files_named(folder, std::move(names)))
    if (file_step() == 0) ::unlink(file.path.c_str());
}

namespace {

// The owner text of the lock entry at `path`: a link's text, or the content
// of a regular file made where the volume has no links. Empty when there is
// none to read (a file made but not yet written, or nothing at all).
std::string lock_entry_text(const std::string& path, struct stat& st) {
  if (::lstat(path.c_str(), &st) != 0) return {};
  char text[256];
  if (S_ISLNK(st.st_mode)) {
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text ? std::string(text, n)
                                                              : std::string();
  }
  if (!S_ISREG(st.st_mode)) return {};
  FileHandle fd =
      adopt_native(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (native_of(fd) < 0) return {};
  const auto n = read_some(fd, std::as_writable_bytes(std::span(text)));
  return n && *n > 0 ? std::string(text, *n) : std::string();
}

// A regular lock file is written right after it is made; one left empty
// that long was made by a process killed in between.
constexpr std::chrono::seconds kUnwrittenLockAge{10};

// An entry is written once, when it is made: its time is its making.
bool lock_entry_stale(const std::string& text, const struct stat& st, std::string_view folder) {
  std::size_t end = 0;
  const auto owner = owner_at(text, 0, &end);
  if (!owner || end != text.size()) {
    LazyAge age{folder, st.st_mtim.tv_sec};
    return unchanged_for(age, kUnwrittenLockAge);
  }
  return writer_gone(*owner, st.st_mtim.tv_sec, folder);
}

// Whether the entry taken away to `at` is still the one looked at: the same
// file, with the same owner text.
StillIt same_entry(const struct stat& looked, const std::string& text) {
  return [id = id_of(looked), &text](const FileInfo& taken, std::string_view at) {
    struct stat now {};
    return taken.id == id && lock_entry_text(std::string(at), now) == text;
  };
}

bool still_entry(const std::string& path, const struct stat& looked, const std::string& text) {
  struct stat now {};
  return lock_entry_text(path, now) == text && same_file(now, looked);
}

OsStatus make_lock_entry(const char* path, const std::string& tag) {
  if (const int code = file_step()) return std::unexpected(OsError::from_native(code));
  if (::symlink(tag.c_str(), path) == 0) return {};
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
    return std::unexpected(OsError::from_native(errno));
  FileHandle fd =
      adopt_native(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (native_of(fd) < 0) return std::unexpected(OsError::from_native(errno));
  if (auto written = write_all(fd, tag); !written) {
    ::unlink(path);
    return written;
  }
  return {};
}

// The right to break a stale entry is an entry of its own, named after the
// stale one ("<entry>.break-<its owner>"), so that of any number of
// processes that found it stale exactly one makes it; one whose maker died
// while breaking is stale in turn, and the right after it is named after
// both ("….break-<owner>.<breaker>"), as deep as a name may grow.
constexpr std::string_view kBreak = ".break-";
constexpr std::size_t kLongestName = 255;

std::string entry_key(const std::string& text, const struct stat& st) {
  std::size_t end = 0;
  if (owner_at(text, 0, &end) && end == text.size()) return text;
  return fmt::format("i{}", static_cast<unsigned long long>(st.st_ino));
}

// Replaces the stale entry at `path` (as `looked`, owner text `text`) by
// this process's entry `tag`, in one rename, holding the right to break it:
// nobody else replaces or removes it meanwhile (its owner is gone, and every
// other breaker waits for the right), so the rename replaces the very entry
// judged. True when this process holds the lock now; false when the entry
// changed meanwhile (look again); would_block while another breaks it.
OsResult<bool> break_stale_entry(const std::string& path, const struct stat& looked,
                                 const std::string& text, const std::string& tag) {
  const std::string folder = folder_holding(path);
  std::string right = system_file_name(path) + std::string(kBreak) + entry_key(text, looked);
  for (;;) {
    if (right.size() > kLongestName) return std::unexpected(OsError::from_native(EWOULDBLOCK));
    const std::string right_path = path_join(folder, right);
    auto made = make_lock_entry(right_path.c_str(), tag);
    if (made) break;
    if (made.error().kind != Errc::exists) return std::unexpected(made.error());
    struct stat st {};
    const std::string breaker = lock_entry_text(right_path, st);
    if (!breaker.empty() || ::lstat(right_path.c_str(), &st) == 0) {
      if (!lock_entry_stale(breaker, st, folder))
        return std::unexpected(OsError::from_native(EWOULDBLOCK));
      right += "." + entry_key(breaker, st);
    }
    // Else it went meanwhile: try the same right again.
  }
  const std::string held_right = path_join(folder, right);
  const auto let_go = [&] {
    struct stat st {};
    const std::string mine = lock_entry_text(held_right, st);
    if (mine == tag && file_step() == 0) ::unlink(held_right.c_str());
  };
  if (!still_entry(path, looked, text)) {
    let_go();
    return false;
  }
  // Made whole under a hidden name, then renamed over the stale entry: a
  // kill leaves the hidden one for remove_abandoned_take_aways.
  std::string candidate;
  int code = EEXIST;
  for (int attempt = 0; attempt < 10 && code == EEXIST; ++attempt) {
    candidate = path_join(folder, new_held_name(kTakenAway));
    auto made = make_lock_entry(candidate.c_str(), tag);
    code = made ? 0 : made.error().native;
  }
  if (code == 0) {
    code = file_step();
    if (code == 0 && ::rename(candidate.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) ::unlink(candidate.c_str());
  }
  let_go();
  if (code != 0) return std::unexpected(OsError::from_native(code));
  return true;
}

// What holders and breakers killed on the way left beside the entry at
// `path`, which this process holds: hidden names of take-aways and
// candidates, and rights to break an entry that is there no more. Such a
// right goes whoever made it: its breaker finds the entry replaced and
// lets go, so it lets nobody in. A right to break the entry that is there
// stays until it is taken over (a later breaker goes past a dead one's).
// Judging a right by its maker would not do: the one judged may go
// meanwhile and a live breaker make its name again, and taking that one
// away, even to put it back, lets a second breaker in.
void remove_abandoned_rights(const std::string& path) {
  const std::string folder = folder_holding(path);
  remove_abandoned_take_aways(folder);
  struct stat st {};
  const std::string text = lock_entry_text(path, st);
  const bool there = !text.empty() || ::lstat(path.c_str(), &st) == 0;
  const std::string current = there ? entry_key(text, st) : std::string();
  const std::string prefix = system_file_name(path) + std::string(kBreak);
  const std::vector<std::string> found =
      names_in(folder, [&](std::string_view name) { return name.starts_with(prefix); });
  for (const auto& name : found) {
    // The key of the entry a right is for comes first; keys hold no dots.
    const std::string_view key = std::string_view(name).substr(prefix.size());
    if (there && key.substr(0, key.find('.')) == current) continue;
    if (file_step() == 0) ::unlink(path_join(folder, name).c_str());
  }
}

}  // namespace

LockEntry::LockEntry(LockEntry&& other) noexcept : path_(std::exchange(other.path_, {})) {}

LockEntry& LockEntry::operator=(LockEntry&& other) noexcept {
  if (this != &other) {
    LockEntry gone(std::move(*this));
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

LockEntry::~LockEntry() {
  if (path_.empty()) return;
  struct stat st;
  // Only while it is still this process's: a live holder's entry is never
  // replaced, so the look and the take-away see the same one.
  const std::string text = lock_entry_text(path_, st);
  if (text != owner_tag()) return;
  (void)take_away_entry(path_, same_entry(st, text));
}

OsResult<LockEntry> LockEntry::try_take(std::string_view at) {
  if (has_nul(at)) return std::unexpected(OsError::from_native(EINVAL));
  std::string path(at);
  const std::string& tag = owner_tag();
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto made = make_lock_entry(path.c_str(), tag);
    if (made) {
      remove_abandoned_rights(path);
      return LockEntry(std::move(path));
    }
    if (made.error().kind != Errc::exists) return std::unexpected(made.error());
    struct stat st {};
    const std::string text = lock_entry_text(path, st);
    if (text.empty() && ::lstat(path.c_str(), &st) != 0) continue;  // let go meanwhile
    // This process's own: its release was cut short, and callers in one
    // process take the lock one at a time.
    if (text == tag) return LockEntry(std::move(path));
    if (!lock_entry_stale(text, st, folder_holding(path)))
      return std::unexpected(OsError::from_native(EWOULDBLOCK));
    auto broken = break_stale_entry(path, st, text, tag);
    if (!broken) return std::unexpected(broken.error());
    if (*broken) {
      remove_abandoned_rights(path);
      return LockEntry(std::move(path));
    }
  }
  return std::unexpected(OsError::from_native(EWOULDBLOCK));
}

OsResult<ExclusiveLock> ExclusiveLock::try_take(const FileHandle& file, std::string_view path,
                                                std::string_view entry_path) {
  const auto locked = FileLock::try_lock(file, path);
  if (locked && locked->excludes()) return ExclusiveLock();
  if (!locked && locked.error().kind != Errc::no_locks) return std::unexpected(locked.error());
  auto entry = LockEntry::try_take(entry_path);
  if (!entry) return std::unexpected(entry.error());
  return ExclusiveLock(std::move(*entry));
}

}  // namespace reelwright::platform
