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

// "4242@desk": this process, now (a forked child is another process).
std::string owner_tag() { return fmt::format("{}@{}", ::getpid(), this_host()); }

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

bool unchanged_for(const struct stat& st, std::chrono::seconds age) {
  return std::time(nullptr) - st.st_mtim.tv_sec > age.count();
}

// Whether the held file with status `st` and `owner` is abandoned, given
// what its lock said: taken (true), held by another (never asked then), or
// the volume has none (false).
bool abandoned(const std::optional<Owner>& owner, const struct stat& st, bool locked) {
  if (owner && owner->host == this_host()) return locked || process_gone(owner->pid);
  // Another host's process cannot be asked about, and its locks may not
  // reach this one: only long silence tells.
  if (owner) return unchanged_for(st, kForeignHeldFileAge);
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

}  // namespace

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

OsResult<UniqueFd> create_held_file(const fs::path& path, int flags, mode_t mode) {
  if (has_nul(path.native())) return std::unexpected(OsError{EINVAL});
  if (const int code = file_step()) return std::unexpected(OsError{code});
  UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(OsError{errno});
  // A remover holds the lock only while it looks, so this waits briefly.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fd;  // no locks on this volume: the name tells the owner
  }
  if (!still_named(fd.get(), path)) return std::unexpected(OsError{EEXIST});
  return fd;
}

std::optional<UniqueFd> take_abandoned_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  bool locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  if (!locked && (errno == EWOULDBLOCK || errno == EINTR)) return std::nullopt;  // running
  const auto name = path_file_name(path.native());
  if (!abandoned(owner_of_name(name.value_or("")), st, locked)) return std::nullopt;
  if (!still_named(fd.get(), path)) return std::nullopt;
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
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return {};
  const ssize_t n = ::read(fd.get(), text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// A regular lock file is written right after it is made; one left empty
// that long was made by a process killed in between.
constexpr std::chrono::seconds kUnwrittenLockAge{10};

bool lock_entry_stale(const std::string& text, const struct stat& st) {
  const auto owner = owner_at(text, 0);
  if (!owner) return unchanged_for(st, kUnwrittenLockAge);
  if (owner->host == this_host()) return process_gone(owner->pid);
  return unchanged_for(st, kForeignHeldFileAge);
}

OsStatus make_lock_entry(const fs::path& path, const std::string& tag) {
  if (const int code = file_step()) return std::unexpected(OsError{code});
  if (::symlink(tag.c_str(), path.c_str()) == 0) return {};
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
    return std::unexpected(OsError{errno});
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return std::unexpected(OsError{errno});
  if (auto written = write_all(fd.get(), tag); !written) {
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
  if (lock_entry_text(path_, st) == owner_tag()) ::unlink(path_.c_str());
}

OsResult<LockEntry> LockEntry::try_take(const fs::path& path) {
  if (has_nul(path.native())) return std::unexpected(OsError{EINVAL});
  const std::string tag = owner_tag();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto made = make_lock_entry(path, tag);
    if (made) return LockEntry(path);
    if (made.error().code != EEXIST) return std::unexpected(made.error());
    struct stat st {};
    const std::string text = lock_entry_text(path, st);
    // This process's own tag: left by an earlier process with the same id,
    // as callers in one process take the lock one at a time.
    if (text != tag && !lock_entry_stale(text, st)) return std::unexpected(OsError{EWOULDBLOCK});
    // Taken over only while it is still the stale one looked at.
    struct stat again {};
    if (lock_entry_text(path, again) != text || again.st_ino != st.st_ino) continue;
    if (file_step() == 0) ::unlink(path.c_str());
  }
  return std::unexpected(OsError{EWOULDBLOCK});
}

}  // namespace reelwright::platform
