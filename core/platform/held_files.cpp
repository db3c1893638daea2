#include "core/platform/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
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

#include "core/platform/file_io.h"
#include "core/platform/path_text.h"

namespace reelwright::platform {

namespace fs = std::filesystem;

namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// This host's name as names carry it: dots and anything else a file name
// could trip on become "_", so the owner part ends where the name's own
// suffix (".tmp", ".journal") begins.
const std::string& this_host() {
  // Immutable once built: a process does not change hosts.
  static const std::string host = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::string("host");
    std::string out;
    for (const char* c = name; *c && out.size() < 64; ++c)
      out.push_back(is_host_char(*c) ? *c : '_');
    return out;
  }();
  return host;
}

struct Owner {
  pid_t pid = 0;
  std::string host;
};

// The owner named in `text` at `at` (the digits of "4242@desk"); none when
// it is not that shape.
std::optional<Owner> owner_at(std::string_view text, std::size_t at) {
  Owner owner;
  std::size_t i = at;
  long long pid = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - at < 10)
    pid = pid * 10 + (text[i++] - '0');
  if (i == at || i >= text.size() || text[i] != '@' || pid <= 0) return std::nullopt;
  const std::size_t host_at = ++i;
  while (i < text.size() && is_host_char(text[i])) ++i;
  if (i == host_at) return std::nullopt;
  owner.pid = static_cast<pid_t>(pid);
  owner.host = std::string(text.substr(host_at, i - host_at));
  return owner;
}

// The owner part of a held file's name: ".<pid>@<host>" after the random
// digits, found from the last "@".
std::optional<Owner> owner_of_name(std::string_view name) {
  const std::size_t at = name.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t dot = name.rfind('.', at);
  if (dot == std::string_view::npos) return std::nullopt;
  return owner_at(name, dot + 1);
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool unchanged_for(std::int64_t changed, std::chrono::seconds age) {
  return std::time(nullptr) - changed > age.count();
}
bool unchanged_for(const struct stat& st, std::chrono::seconds age) {
  return unchanged_for(st.st_mtim.tv_sec, age);
}

// The whole text of a small file (under /proc, or a lock entry); empty when
// it cannot be read.
std::string small_text(const std::string& path) {
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.native() < 0) return {};
  auto text = read_all(fd, 1024);
  return text ? std::move(*text) : std::string();
}

// When the system started, in seconds since the epoch; 0 when unknown.
std::int64_t boot_time() {
  // Immutable once built: the system does not boot again under a process.
  static const std::int64_t booted = [] {
    const std::string stat = small_text("/proc/stat");
    const std::size_t at = stat.find("\nbtime ");
    return at == std::string::npos ? std::int64_t{0} : std::atoll(stat.c_str() + at + 7);
  }();
  return booted;
}

// When `pid` started, in seconds since the epoch (to a second); none when
// unknown. The 22nd field of its stat, in clock ticks since boot, after the
// name in brackets, which may itself hold spaces and brackets.
std::optional<std::int64_t> process_start(pid_t pid) {
  const std::string stat = small_text(fmt::format("/proc/{}/stat", pid));
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || boot_time() == 0) return std::nullopt;
  std::size_t at = close + 1;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return std::nullopt;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return std::nullopt;
  return boot_time() + std::atoll(stat.c_str() + at + 1) / ticks;
}

// This process's own start: what changed before it was made by another
// process that had this id.
std::int64_t this_process_start() {
  // Immutable once built: a process starts once.
  static const std::int64_t started = process_start(::getpid()).value_or(0);
  return started;
}

// The boot time and the start are each known to a second.
constexpr std::int64_t kStartSlack = 2;

bool writer_gone(const Owner& owner, std::int64_t changed) {
  // Another host's process cannot be asked about, and its locks may not
  // reach this one: only long silence tells.
  if (owner.host != this_host()) return unchanged_for(changed, kForeignHeldFileAge);
  if (owner.pid == ::getpid()) return changed + kStartSlack < this_process_start();
  if (process_gone(owner.pid)) return true;
  const auto started = process_start(owner.pid);
  return started && changed + kStartSlack < *started;
}

// Whether the held file with status `st` and `owner` is abandoned, given
// whether its lock was taken where locks exclude.
bool abandoned(const std::optional<Owner>& owner, const struct stat& st, bool locked) {
  if (owner)
    return (locked && owner->host == this_host()) || writer_gone(*owner, st.st_mtim.tv_sec);
  return locked || unchanged_for(st, kForeignHeldFileAge);
}

// `fd` is still the file named `path`: a remover that took it first may
// have unlinked it, and a file with no name records nothing.
bool still_named(int fd, const fs::path& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool all_hex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

constexpr HeldName kTakenAway{".reelwright-gone-", ""};

}  // namespace

std::string owner_tag() { return fmt::format("{}@{}", ::getpid(), this_host()); }

bool writer_gone(std::string_view owner, std::int64_t changed) {
  const auto found = owner_at(owner, 0);
  if (!found || fmt::format("{}@{}", found->pid, found->host) != owner) return false;
  return writer_gone(*found, changed);
}

std::optional<std::string_view> owner_in_name(std::string_view name) {
  const auto owner = owner_of_name(name);
  if (!owner) return std::nullopt;
  const std::size_t dot = name.rfind('.', name.rfind('@'));
  return name.substr(dot + 1, fmt::formatted_size("{}@{}", owner->pid, owner->host));
}

bool lock_excludes_others(const fs::path& path) {
  FileHandle second(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (second.native() < 0) return false;
  return ::flock(second.native(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

namespace {

// Puts the entry taken away to `taken` back at `path` without replacing
// anything that came there since: a link is made again with its text, a
// file gets its name back by a hard link or a no-replace rename. Where the
// volume has neither, it is renamed back only while `path` is free.
void put_back(const fs::path& taken, const fs::path& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    char text[4096];
    const ssize_t n = ::readlink(taken.c_str(), text, sizeof text - 1);
    if (n >= 0) {
      text[n] = '\0';
      if (::symlink(text, path.c_str()) == 0) ::unlink(taken.c_str());
    }
    return;
  }
  if (::linkat(AT_FDCWD, taken.c_str(), AT_FDCWD, path.c_str(), 0) == 0) {
    ::unlink(taken.c_str());
    return;
  }
  if (::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) return;
  struct stat there;
  if (::lstat(path.c_str(), &there) != 0 && errno == ENOENT) ::rename(taken.c_str(), path.c_str());
}

}  // namespace

bool take_away_entry(const fs::path& path, const StillIt& still_it) {
  if (has_nul(path.native())) return false;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path taken = folder / new_held_name(kTakenAway);
    if (file_step() != 0) return false;
    // No-replace where the volume has it: the fresh name is surely free.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, taken.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
      if (::rename(path.c_str(), taken.c_str()) != 0) return false;
    }
    struct stat st;
    if (::lstat(taken.c_str(), &st) != 0) return false;
    // Removed, or given its name back: a failure never leaves it hidden.
    if (!S_ISDIR(st.st_mode) && still_it(st, taken) && file_step() == 0 &&
        ::unlink(taken.c_str()) == 0)
      return true;
    put_back(taken, path, st);
    return false;
  }
  return false;
}

void remove_abandoned_take_aways(const fs::path& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir))
    if (is_held_name(entry->d_name, kTakenAway)) found.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const auto& name : found) {
    const fs::path path = folder / name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    const auto owner = owner_of_name(name);
    // A rename keeps the entry's times: its change time says when it was taken.
    if (!owner || !writer_gone(*owner, st.st_ctim.tv_sec)) continue;
    // What a take-away removes: a link, another name of a file, a lock file
    // (its text an owner's).
    bool removable = S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1);
    if (!removable && S_ISREG(st.st_mode) && st.st_size < 128) {
      const std::string text = small_text(path.native());
      removable = owner_at(text, 0) && text.find('/') == std::string::npos;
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
  const auto owner = owner_at(middle, 9);
  return owner && middle.size() == 9 + fmt::formatted_size("{}@{}", owner->pid, owner->host);
}

OsResult<FileHandle> create_held_file(const fs::path& path, int flags, mode_t mode) {
  if (has_nul(path.native())) return std::unexpected(OsError::from_native(EINVAL));
  if (const int code = file_step()) return std::unexpected(OsError::from_native(code));
  FileHandle fd(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.native() < 0) return std::unexpected(OsError::from_native(errno));
  // A remover holds the lock only while it looks, so this waits briefly.
  while (::flock(fd.native(), LOCK_EX) != 0) {
    if (errno != EINTR) return fd;  // no locks on this volume: the name tells the owner
  }
  if (!still_named(fd.native(), path)) return std::unexpected(OsError::from_native(EEXIST));
  return fd;
}

std::optional<FileHandle> take_abandoned_file(const fs::path& path) {
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.native() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.native(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  bool locked = ::flock(fd.native(), LOCK_EX | LOCK_NB) == 0;
  if (!locked && (errno == EWOULDBLOCK || errno == EINTR)) return std::nullopt;  // running
  // A lock granted to everyone says nothing: the writer is asked about then.
  if (locked) locked = lock_excludes_others(path);
  const auto name = path_file_name(path.native());
  if (!abandoned(owner_of_name(name.value_or("")), st, locked)) return std::nullopt;
  if (!still_named(fd.native(), path)) return std::nullopt;
  return fd;
}

std::vector<AbandonedFile> take_abandoned_files(
    const fs::path& folder, const std::function<bool(std::string_view name)>& is_ours) {
  std::vector<AbandonedFile> taken;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return taken;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir))
    if (is_ours(entry->d_name)) found.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  for (const auto& name : found) {
    std::string path = (folder / name).native();
    if (auto held = take_abandoned_file(path))
      taken.push_back(AbandonedFile{std::move(path), std::move(*held)});
  }
  return taken;
}

void remove_abandoned_files(const fs::path& folder,
                            const std::function<bool(std::string_view name)>& is_ours) {
  for (const auto& file : take_abandoned_files(folder, is_ours))
    if (file_step() == 0) ::unlink(file.path.c_str());
}

namespace {

// The owner text of the lock entry at `path`: a link's text, or the content
// of a regular file made where the volume has no links. Empty when there is
// none to read (a file made but not yet written, or nothing at all).
std::string lock_entry_text(const fs::path& path, struct stat& st) {
  if (::lstat(path.c_str(), &st) != 0) return {};
  char text[128];
  if (S_ISLNK(st.st_mode)) {
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text ? std::string(text, n)
                                                              : std::string();
  }
  if (!S_ISREG(st.st_mode)) return {};
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.native() < 0) return {};
  const ssize_t n = ::read(fd.native(), text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// A regular lock file is written right after it is made; one left empty
// that long was made by a process killed in between.
constexpr std::chrono::seconds kUnwrittenLockAge{10};

// An entry is written once, when it is made: its time is its making.
bool lock_entry_stale(const std::string& text, const struct stat& st) {
  const auto owner = owner_at(text, 0);
  if (!owner) return unchanged_for(st, kUnwrittenLockAge);
  return writer_gone(*owner, st.st_mtim.tv_sec);
}

// Whether the entry taken away is still the one looked at: the same file,
// with the same owner text.
bool same_entry(const struct stat& looked, const std::string& text, const struct stat& taken,
                const fs::path& at) {
  struct stat now {};
  return taken.st_ino == looked.st_ino && taken.st_dev == looked.st_dev &&
         lock_entry_text(at, now) == text;
}

OsStatus make_lock_entry(const fs::path& path, const std::string& tag) {
  if (const int code = file_step()) return std::unexpected(OsError::from_native(code));
  if (::symlink(tag.c_str(), path.c_str()) == 0) return {};
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
    return std::unexpected(OsError::from_native(errno));
  FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.native() < 0) return std::unexpected(OsError::from_native(errno));
  if (auto written = write_all(fd, tag); !written) {
    ::unlink(path.c_str());
    return written;
  }
  return {};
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
  // Only while it is still this process's: one taken over as stale is not.
  const std::string text = lock_entry_text(path_, st);
  if (text != owner_tag()) return;
  (void)take_away_entry(path_, [&](const struct stat& taken, const fs::path& at) {
    return same_entry(st, text, taken, at);
  });
}

OsResult<LockEntry> LockEntry::try_take(const fs::path& path) {
  if (has_nul(path.native())) return std::unexpected(OsError::from_native(EINVAL));
  const std::string tag = owner_tag();
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto made = make_lock_entry(path, tag);
    if (made) {
      // What a holder killed while letting go left under a hidden name.
      remove_abandoned_take_aways(path.has_parent_path() ? path.parent_path() : fs::path("."));
      return LockEntry(path);
    }
    if (made.error().kind != Errc::exists) return std::unexpected(made.error());
    struct stat st {};
    const std::string text = lock_entry_text(path, st);
    // This process's own tag: left by an earlier process with the same id,
    // or by this one's release cut short, as callers in one process take
    // the lock one at a time.
    if (text != tag && !lock_entry_stale(text, st))
      return std::unexpected(OsError::from_native(EWOULDBLOCK));
    // Taken over in one step, and only while it is still the stale one
    // looked at: a second contender that looked at the same entry takes
    // away the first one's fresh entry at most for a moment, and puts it back.
    (void)take_away_entry(path, [&](const struct stat& taken, const fs::path& at) {
      return same_entry(st, text, taken, at);
    });
  }
  return std::unexpected(OsError::from_native(EWOULDBLOCK));
}

}  // namespace reelwright::platform
