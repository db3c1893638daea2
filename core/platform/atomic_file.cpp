#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/folders.h"
#include "core/platform/held_files.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"

namespace reelwright::platform {
namespace {

using Fd = FileHandle;

std::string folder_of(const std::string& path) {
  const auto parent = path_parent(path);
  if (!parent || parent->empty()) return ".";
  return std::string(*parent);
}

// The file a symbolic link chain at `path` ends in; `path` itself otherwise.
// Only a link to a regular file (or, for AnyRegularFile, to a folder, which
// then refuses) is followed: a link to a device or a FIFO is replaced
// itself, never what it names. For OwnRegularFile the link must also be the
// user's own, in a folder no other account may write: anyone else could have
// planted it there to aim the save at one of the user's files, so the save
// is refused.
Result<std::string> final_target(const std::string& path, Follow follow) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (follow == Follow::OwnRegularFile) {
    if (st.st_uid != ::geteuid())
      return fail(fmt::format("the link {} belongs to another account", utf8_lossy(path)));
    if (auto own = check_private_folder(folder_of(path), "the link's folder"); !own)
      return fail(own.error());
  }
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return path;  // a dangling link
  if (::stat(resolved, &st) != 0) return path;
  if (follow == Follow::OwnRegularFile)
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() ? std::string(resolved) : path;
  if (!(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return path;
  return std::string(resolved);
}

// ".<name>.<8 hex digits>.<pid>@<host>.tmp"
HeldName temporary_shape(const std::string& dotted_name) { return HeldName{dotted_name, ".tmp"}; }

ContentWriter bytes_of(std::string_view bytes) {
  return [bytes](const FileHandle& file) { return write_all(file, bytes); };
}

// Replaces `target` itself: by the time this runs, any link to follow has
// been followed, and a link still at `target` is the entry to replace.
// `own`: a file of the program's, made 0600 whatever the umask; otherwise a
// new file has the umask's modes and an existing one keeps its own.
Status replace_at(const std::string& target, const ContentWriter& write, bool own) {
  // Replacing by rename needs no write access to the file itself; a file the
  // user may not write must still refuse, as an overwrite in place would. A
  // link's own permission says nothing, so it is not asked about.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
      errno != ENOENT)
    return fail(last_os_error_text());
  const std::string folder = folder_of(target);
  const std::string name = std::string(path_file_name(target).value_or("file"));
  const std::string dotted = "." + name + ".";

  // Held while it is written, so that one left by a killed save can be told
  // from one another process is writing (remove_abandoned_temporaries).
  std::string temp;
  std::optional<Fd> held;
  for (int attempt = 0; attempt < 100 && !held; ++attempt) {
    temp = path_join(folder, new_held_name(temporary_shape(dotted)));
    auto made = create_held_file(temp, HeldAccess::write, own);
    if (made)
      held.emplace(std::move(*made));
    else if (made.error().kind != Errc::exists)
      return fail(made.error().text());
  }
  if (!held) return fail(os_error_text(EEXIST));
  Fd& file = *held;

  auto give_up = [&](int code) {
    ::unlink(temp.c_str());
    return fail(os_error_text(code));
  };
  struct stat old {};
  if (own)
    (void)::fchmod(native_of(file), 0600);
  else if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    (void)::fchmod(native_of(file), old.st_mode & 07777);
  if (auto written = write(file); !written) return give_up(written.error().native);
  if (const int code = file_step()) return give_up(code);
  if (::fsync(native_of(file)) != 0) return give_up(errno);
  // A second descriptor keeps the lock until the file has its final name.
  const Fd keeps_lock = adopt_native(::dup(native_of(file)));
  if (auto closed = file.close_checked(); !closed) return give_up(closed.error().native);
  if (const int code = file_step()) return give_up(code);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(errno);

  // The rename itself reaches the disk only with the folder's entry.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view bytes) {
  auto target = final_target(path, Follow::AnyRegularFile);
  if (!target) return fail(target.error());
  return replace_at(*target, bytes_of(bytes), false);
}

Status replace_own_file_atomically(const std::string& path, std::string_view bytes) {
  return replace_own_file_atomically(path, bytes_of(bytes));
}

Status replace_own_file_atomically(const std::string& path, const ContentWriter& write) {
  auto target = final_target(path, Follow::OwnRegularFile);
  if (!target) return fail(target.error());
  return replace_at(*target, write, true);
}

Status replace_entry_atomically(const std::string& path, std::string_view bytes) {
  return replace_at(path, bytes_of(bytes), false);
}

void remove_abandoned_temporaries(const std::string& path, Follow follow) {
  const auto target = final_target(path, follow);
  if (!target) return;  // a link not to be followed: its folder is left alone
  const std::string name(path_file_name(*target).value_or(""));
  if (name.empty()) return;
  const std::string dotted = "." + name + ".";
  const HeldName shape = temporary_shape(dotted);
  remove_abandoned_files(folder_of(*target), [&](std::string_view candidate) {
    return is_held_name(candidate, shape);
  });
}

}  // namespace reelwright::platform
