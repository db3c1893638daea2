#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>

#include "core/platform/held_files.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/platform/unique_fd.h"

namespace reelwright::platform {
namespace {

using Fd = UniqueFd;

// The file a symbolic link chain at `path` ends in; `path` itself otherwise.
// Only a link to a regular file (or to a folder, which then refuses) is
// followed: a link to a device or a FIFO is replaced itself, never what it
// names.
std::string final_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return path;  // a dangling link
  if (::stat(resolved, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return path;
  return resolved;
}

// ".<name>.<8 hex digits>.tmp"
std::string temporary_name(std::string_view name, unsigned random) {
  return fmt::format(".{}.{:08x}.tmp", name, random);
}

bool is_temporary_of(std::string_view candidate, std::string_view name) {
  // "." name "." 8 hex ".tmp"
  if (candidate.size() != name.size() + 14 || candidate[0] != '.' ||
      candidate.substr(1, name.size()) != name || candidate[name.size() + 1] != '.' ||
      !candidate.ends_with(".tmp"))
    return false;
  const std::string_view digits = candidate.substr(name.size() + 2, 8);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string folder_of(const std::string& path) {
  const auto parent = path_parent(path);
  if (!parent || parent->empty()) return ".";
  return std::string(*parent);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view bytes) {
  const std::string target = final_target(path);
  // Replacing by rename needs no write access to the file itself; a file the
  // user may not write must still refuse, as an overwrite in place would.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    return fail(last_os_error_text());
  const std::string folder = folder_of(target);
  const std::string name = std::string(path_file_name(target).value_or("file"));

  // Held while it is written, so that one left by a killed save can be told
  // from one another process is writing (remove_abandoned_temporaries).
  std::random_device random;
  std::string temp;
  std::optional<Fd> held;
  for (int attempt = 0; attempt < 100 && !held; ++attempt) {
    temp = path_join(folder, temporary_name(name, random()));
    auto made = create_held_file(temp, O_WRONLY, 0666);
    if (made)
      held.emplace(std::move(*made));
    else if (made.error().code != EEXIST)
      return fail(made.error().text());
  }
  if (!held) return fail(os_error_text(EEXIST));
  Fd& file = *held;

  auto give_up = [&](int code) {
    ::unlink(temp.c_str());
    return fail(os_error_text(code));
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    (void)::fchmod(file.get(), old.st_mode & 07777);
  if (auto written = write_all(file.get(), bytes); !written) {
    ::unlink(temp.c_str());
    return written;
  }
  if (::fsync(file.get()) != 0) return give_up(errno);
  // A second descriptor keeps the lock until the file has its final name.
  const Fd keeps_lock(::dup(file.get()));
  if (file.close_checked() != 0) return give_up(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(errno);

  // The rename itself reaches the disk only with the folder's entry.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

void remove_abandoned_temporaries(const std::string& path) {
  const std::string target = final_target(path);
  const std::string name(path_file_name(target).value_or(""));
  if (name.empty()) return;
  remove_abandoned_files(folder_of(target), [&](std::string_view candidate) {
    return is_temporary_of(candidate, name);
  });
}

}  // namespace reelwright::platform
