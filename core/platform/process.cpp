#include "core/platform/process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/platform/directory.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"

namespace reelwright::platform {

namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The whole text of a small file under /proc; empty when it cannot be read.
std::string proc_text(const char* path) {
  const FileHandle file = adopt_native(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return {};
  // Such files are a page or less; one read call takes them whole.
  auto text = read_all(file, 4095);
  return text ? std::move(*text) : std::string();
}

std::string link_text(const char* path) {
  char text[256];
  const ssize_t n = ::readlink(path, text, sizeof text);
  return n > 0 && static_cast<std::size_t>(n) < sizeof text ? std::string(text, n) : std::string();
}

// "pid:[4026531836]" -> 4026531836; 0 when unknown.
std::uint64_t namespace_of(const char* link) {
  const std::string text = link_text(link);
  const std::size_t open = text.find('[');
  return open == std::string::npos ? 0 : std::strtoull(text.c_str() + open + 1, nullptr, 10);
}

// The initial pid namespace's number, the same on every Linux since 3.8:
// every other namespace is seen from it.
constexpr std::uint64_t kInitialPidNamespace = 0xEFFFFFFCu;

// Read each time: a process never leaves its pid namespace, but a child
// forked after its parent's unshare is born in another one.
std::uint64_t own_pid_namespace() { return namespace_of("/proc/self/ns/pid"); }

// The first eight hex digits of this boot's id; empty when unknown.
const std::string& own_boot() {
  // Immutable once read: the system does not boot again under a process.
  static const std::string boot = [] {
    const std::string id = proc_text("/proc/sys/kernel/random/boot_id");
    std::string out;
    for (const char c : id) {
      if (!is_hex(c)) break;
      out.push_back(c);
    }
    return out.size() == 8 ? out : std::string();
  }();
  return boot;
}

// Whether /proc shows this process's own pid namespace, so that its entries
// are the processes the ids of this namespace name (a sandbox that kept
// the host's /proc would see other processes under the same numbers).
bool proc_is_own() { return link_text("/proc/self") == std::to_string(::getpid()); }

struct ProcStat {
  char state = '?';
  std::uint64_t start = 0;  // clock ticks since boot
};

// The state and the start (fields 3 and 22) of /proc/<pid>/stat, after the
// name in brackets, which may itself hold spaces and brackets.
std::optional<ProcStat> proc_stat(const std::string& dir) {
  const std::string stat = proc_text((dir + "/stat").c_str());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  ProcStat out;
  out.state = stat[close + 2];
  std::size_t at = close + 1;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return std::nullopt;
  out.start = std::strtoull(stat.c_str() + at + 1, nullptr, 10);
  return out;
}

// A zombie has ended: only its parent's wait is left, and it holds nothing.
bool ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

// When the system started, in seconds since the epoch; 0 when unknown.
std::int64_t boot_time() {
  static const std::int64_t booted = [] {
    const std::string stat = proc_text("/proc/stat");
    const std::size_t at = stat.find("\nbtime ");
    return at == std::string::npos ? std::int64_t{0} : std::atoll(stat.c_str() + at + 7);
  }();
  return booted;
}

std::int64_t seconds_since_boot() {
  struct timespec now {};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec;
}

// The boot time and the start are each known to a second.
constexpr std::int64_t kStartSlack = 2;

// The NSpid line of a process's status: its id in each pid namespace from
// /proc's own down to its own.
std::vector<std::uint64_t> namespace_ids(const std::string& dir) {
  std::vector<std::uint64_t> ids;
  const std::string status = proc_text((dir + "/status").c_str());
  const std::size_t at = status.find("\nNSpid:");
  if (at == std::string::npos) return ids;
  const char* c = status.c_str() + at + 7;
  for (;;) {
    while (*c == ' ' || *c == '\t') ++c;
    if (!is_digit(*c)) break;
    char* next = nullptr;
    ids.push_back(std::strtoull(c, &next, 10));
    c = next;
  }
  return ids;
}

// The writer of a tag of this boot whose pid namespace is not this one's:
// every process of a namespace below this one shows in /proc with its id
// there last, so one seen there is asked; a namespace that shows no process
// has ended when this is the initial one, from which every namespace shows,
// and cannot be asked otherwise.
WriterState other_namespace_state(const WriterTag& tag) {
  if (!proc_is_own()) return WriterState::unknown;
  auto processes = FolderReader::open("/proc", true);
  if (!processes) return WriterState::unknown;
  bool namespace_seen = false;
  std::optional<WriterState> found;
  for (auto entry = processes->next(); entry && *entry; entry = processes->next()) {
    const std::string_view name = (*entry)->name;
    if (!is_digit(name[0])) continue;
    const std::string path = std::string("/proc/").append(name);
    const auto ids = namespace_ids(path);
    if (ids.size() < 2) continue;  // this namespace's own, or gone meanwhile
    const bool candidate = ids.back() == tag.pid;
    if (!candidate && namespace_seen) continue;
    const std::uint64_t ns = namespace_of((path + "/ns/pid").c_str());
    if (ns == 0) {
      // Not ours to read (another account's), or gone meanwhile.
      if (candidate && ::access(path.c_str(), F_OK) == 0) found = WriterState::unknown;
      continue;
    }
    if (ns != tag.pid_namespace) continue;
    namespace_seen = true;
    if (!candidate) continue;
    // The one process with that id in that namespace.
    const auto stat = proc_stat(path);
    if (!stat) continue;  // ended meanwhile
    found =
        ended(stat->state) || stat->start != *tag.start ? WriterState::gone : WriterState::running;
    break;
  }
  if (found) return *found;
  if (namespace_seen || own_pid_namespace() == kInitialPidNamespace) return WriterState::gone;
  return WriterState::unknown;
}

// A process of this namespace by its id.
WriterState own_namespace_state(std::uint32_t pid, std::optional<std::uint64_t> start,
                                std::int64_t changed) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return WriterState::gone;
  if (!proc_is_own()) return WriterState::unknown;
  const auto stat = proc_stat(fmt::format("/proc/{}", pid));
  if (!stat) return WriterState::gone;  // ended since the kill
  if (ended(stat->state)) return WriterState::gone;
  if (start) return stat->start == *start ? WriterState::running : WriterState::gone;
  // An earlier version's tag: a process that started after the change has
  // only taken over its id.
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0 || boot_time() == 0) return WriterState::running;
  const std::int64_t started = boot_time() + static_cast<std::int64_t>(stat->start) / ticks;
  return changed + kStartSlack < started ? WriterState::gone : WriterState::running;
}

struct OwnTag {
  pid_t pid = 0;
  std::string text;
};

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "host";
  std::string out;
  for (const char* c = name; *c && out.size() < 64; ++c) out.push_back(is_host_char(*c) ? *c : '_');
  return out;
}

std::optional<WriterTag> parse_writer_tag(std::string_view text, std::size_t at, std::size_t* end) {
  std::size_t i = at;
  const auto number = [&](std::uint64_t& value) {
    const std::size_t from = i;
    value = 0;
    while (i < text.size() && is_digit(text[i]) && i - from < 20)
      value = value * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    return i > from;
  };
  WriterTag tag;
  std::uint64_t pid = 0;
  if (!number(pid) || pid == 0 || pid > 0xFFFFFFFFu || i >= text.size()) return std::nullopt;
  tag.pid = static_cast<std::uint32_t>(pid);
  if (text[i] == '-') {
    ++i;
    std::uint64_t start = 0;
    if (!number(start) || i >= text.size() || text[i++] != '-') return std::nullopt;
    if (!number(tag.pid_namespace) || i >= text.size() || text[i++] != '-') return std::nullopt;
    const std::size_t boot_at = i;
    while (i < text.size() && is_hex(text[i]) && i - boot_at < 8) ++i;
    if (i - boot_at != 8) return std::nullopt;
    tag.start = start;
    tag.boot = std::string(text.substr(boot_at, 8));
  }
  if (i >= text.size() || text[i] != '@') return std::nullopt;
  const std::size_t host_at = ++i;
  while (i < text.size() && is_host_char(text[i])) ++i;
  if (i == host_at) return std::nullopt;
  tag.host = std::string(text.substr(host_at, i - host_at));
  if (end) *end = i;
  return tag;
}

std::string format_writer_tag(const WriterTag& tag) {
  if (!tag.start) return fmt::format("{}@{}", tag.pid, tag.host);
  return fmt::format("{}-{}-{}-{}@{}", tag.pid, *tag.start, tag.pid_namespace, tag.boot, tag.host);
}

const std::string& this_writer_tag() {
  // Made once per process; a forked child makes its own. Kept while the
  // process runs, so that it knows its own entries after a renaming of the
  // host.
  static std::mutex mutex;
  static OwnTag own;
  std::lock_guard lock(mutex);
  const pid_t pid = ::getpid();
  if (own.pid != pid) {
    WriterTag tag;
    tag.pid = static_cast<std::uint32_t>(pid);
    tag.host = host_name();
    const auto stat = proc_stat("/proc/self");
    // Without its start, namespace or boot a tag says no more than an
    // earlier version's, and is judged as one.
    if (stat && own_pid_namespace() != 0 && !own_boot().empty()) {
      tag.start = stat->start;
      tag.pid_namespace = own_pid_namespace();
      tag.boot = own_boot();
    }
    own = OwnTag{pid, format_writer_tag(tag)};
  }
  return own.text;
}

std::int64_t this_process_start_time() {
  // Immutable for a process; a forked child asks again.
  static std::mutex mutex;
  static pid_t pid = 0;
  static std::int64_t started = 0;
  std::lock_guard lock(mutex);
  if (pid != ::getpid()) {
    pid = ::getpid();
    started = process_start_time(static_cast<std::uint32_t>(pid)).value_or(0);
  }
  return started;
}

std::optional<std::int64_t> process_start_time(std::uint32_t pid) {
  const auto stat = proc_stat(fmt::format("/proc/{}", pid));
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (!stat || ticks <= 0 || boot_time() == 0) return std::nullopt;
  return boot_time() + static_cast<std::int64_t>(stat->start) / ticks;
}

WriterState writer_state(const WriterTag& tag, std::int64_t changed, const AgeOnVolume& age) {
  const pid_t self = ::getpid();
  if (!tag.start) {
    // An earlier version's tag: its id is asked in this namespace, for this
    // host's name, as it was then.
    if (tag.host != host_name()) return WriterState::unknown;
    if (tag.pid == static_cast<std::uint32_t>(self))
      return changed + kStartSlack < this_process_start_time() ? WriterState::gone
                                                               : WriterState::this_process;
    return own_namespace_state(tag.pid, std::nullopt, changed);
  }
  if (!own_boot().empty() && tag.boot == own_boot()) {
    // This machine, whatever its name is now.
    if (tag.pid_namespace != own_pid_namespace()) return other_namespace_state(tag);
    if (tag.pid == static_cast<std::uint32_t>(self)) {
      const auto stat = proc_stat("/proc/self");
      if (!stat) return WriterState::unknown;
      return stat->start == *tag.start ? WriterState::this_process : WriterState::gone;
    }
    return own_namespace_state(tag.pid, tag.start, changed);
  }
  // Another boot of this host's name is this host's earlier one when the
  // entry is older than this boot; every process of it has ended.
  if (tag.host == host_name() && age) {
    const auto old = age();
    if (old && *old > seconds_since_boot() + kStartSlack) return WriterState::gone;
  }
  return WriterState::unknown;
}

}  // namespace reelwright::platform
