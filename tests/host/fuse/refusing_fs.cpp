// A pass-through FUSE file system for tests: it shows a backing folder at a
// mount point and refuses what some network and FUSE volumes refuse, a
// rename with flags (RENAME_NOREPLACE answers EINVAL) and hard links (EPERM).
// It offers no unnamed temporary files either (libfuse has no operation for
// them). Words after the mount point change what it offers:
//   links         hard links work (as on NFS, ntfs-3g, 9p)
//   no-symlinks   symbolic links fail with EPERM too (exFAT, MTP, SMB through FUSE)
//   no-locks      flock fails with ENOLCK, as on an NFS mount without its lock service
//   shared-locks  flock succeeds for everyone and excludes nobody (some FUSE daemons)
// Everything else goes straight to the backing folder.
//
//   reelwright_refusing_fs BACKING_FOLDER MOUNT_POINT [WORD ...]
//
// Runs in the foreground until the mount point is unmounted.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The backing folder, opened once before the loop starts; read-only after.
int g_root = -1;

// The backing path of a mount path ("/a/b" -> "a/b", "/" -> ".").
std::string rel(const char* path) {
  while (*path == '/') ++path;
  return *path ? std::string(path) : std::string(".");
}

int fail() { return -errno; }

int op_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (fi) return ::fstat(static_cast<int>(fi->fh), st) == 0 ? 0 : fail();
  return ::fstatat(g_root, rel(path).c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int op_readlink(const char* path, char* buffer, size_t size) {
  const ssize_t n = ::readlinkat(g_root, rel(path).c_str(), buffer, size - 1);
  if (n < 0) return fail();
  buffer[n] = '\0';
  return 0;
}

int op_mknod(const char* path, mode_t mode, dev_t dev) {
  return ::mknodat(g_root, rel(path).c_str(), mode, dev) == 0 ? 0 : fail();
}
int op_mkdir(const char* path, mode_t mode) {
  return ::mkdirat(g_root, rel(path).c_str(), mode) == 0 ? 0 : fail();
}
int op_unlink(const char* path) {
  return ::unlinkat(g_root, rel(path).c_str(), 0) == 0 ? 0 : fail();
}
int op_rmdir(const char* path) {
  return ::unlinkat(g_root, rel(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : fail();
}
int op_symlink(const char* target, const char* link) {
  return ::symlinkat(target, g_root, rel(link).c_str()) == 0 ? 0 : fail();
}
int op_no_symlink(const char*, const char*) { return -EPERM; }
int op_link_through(const char* from, const char* to) {
  return ::linkat(g_root, rel(from).c_str(), g_root, rel(to).c_str(), 0) == 0 ? 0 : fail();
}

// The two refusals this volume exists for.
int op_rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  return ::renameat(g_root, rel(from).c_str(), g_root, rel(to).c_str()) == 0 ? 0 : fail();
}
int op_link(const char*, const char*) { return -EPERM; }
int op_flock(const char*, fuse_file_info*, int) { return -ENOLCK; }
int op_flock_granted(const char*, fuse_file_info*, int) { return 0; }

int op_chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  if (fi) return ::fchmod(static_cast<int>(fi->fh), mode) == 0 ? 0 : fail();
  return ::fchmodat(g_root, rel(path).c_str(), mode, 0) == 0 ? 0 : fail();
}
int op_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  if (fi) return ::fchown(static_cast<int>(fi->fh), uid, gid) == 0 ? 0 : fail();
  return ::fchownat(g_root, rel(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}
int op_truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi) return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : fail();
  const int fd = ::openat(g_root, rel(path).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail();
  const int rc = ::ftruncate(fd, size) == 0 ? 0 : fail();
  ::close(fd);
  return rc;
}
int op_utimens(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
  if (fi) return ::futimens(static_cast<int>(fi->fh), tv) == 0 ? 0 : fail();
  return ::utimensat(g_root, rel(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int op_open(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(g_root, rel(path).c_str(), fi->flags | O_CLOEXEC);
  if (fd < 0) return fail();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}
// O_EXCL reaches the backing folder's own exclusive create.
int op_create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = ::openat(g_root, rel(path).c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return fail();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}
int op_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}
int op_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}
int op_statfs(const char*, struct statvfs* st) { return ::fstatvfs(g_root, st) == 0 ? 0 : fail(); }
int op_release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}
int op_fsync(const char*, int, fuse_file_info* fi) {
  return ::fsync(static_cast<int>(fi->fh)) == 0 ? 0 : fail();
}
int op_access(const char* path, int mask) {
  return ::faccessat(g_root, rel(path).c_str(), mask, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int op_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  const int fd = ::openat(g_root, rel(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail();
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return fail();
  }
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(entry->d_type) << 12;
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
  }
  ::closedir(dir);
  return 0;
}

void* op_init(fuse_conn_info*, fuse_config* config) {
  // The backing inode numbers, and no caching: what the tests look at is
  // what the backing folder holds at that moment.
  config->use_ino = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  bool links = false, no_symlinks = false, no_locks = false, shared_locks = false;
  bool known = argc >= 3;
  for (int i = 3; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "links")
      links = true;
    else if (word == "no-symlinks")
      no_symlinks = true;
    else if (word == "no-locks")
      no_locks = true;
    else if (word == "shared-locks")
      shared_locks = true;
    else
      known = false;
  }
  if (!known) {
    std::fprintf(
        stderr,
        "usage: %s BACKING_FOLDER MOUNT_POINT [links] [no-symlinks] [no-locks|shared-locks]\n",
        argv[0]);
    return 2;
  }
  g_root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_root < 0) {
    std::perror(argv[1]);
    return 2;
  }
  ::umask(0);

  fuse_operations ops{};
  ops.getattr = op_getattr;
  ops.readlink = op_readlink;
  ops.mknod = op_mknod;
  ops.mkdir = op_mkdir;
  ops.unlink = op_unlink;
  ops.rmdir = op_rmdir;
  ops.symlink = no_symlinks ? op_no_symlink : op_symlink;
  ops.rename = op_rename;
  ops.link = links ? op_link_through : op_link;
  ops.chmod = op_chmod;
  ops.chown = op_chown;
  ops.truncate = op_truncate;
  ops.open = op_open;
  ops.read = op_read;
  ops.write = op_write;
  ops.statfs = op_statfs;
  ops.release = op_release;
  ops.fsync = op_fsync;
  ops.readdir = op_readdir;
  ops.init = op_init;
  ops.access = op_access;
  ops.create = op_create;
  ops.utimens = op_utimens;
  // Without the operation the kernel keeps flock locks itself.
  if (no_locks) ops.flock = op_flock;
  if (shared_locks) ops.flock = op_flock_granted;

  // Foreground, so the test that started it owns the process. The kernel
  // checks permissions as for a local folder; as root, other accounts (a
  // test that drops to one) may use the volume too.
  std::string options =
      ::geteuid() == 0 ? "allow_other,default_permissions" : "default_permissions";
  std::string mount_point = argv[2];
  char* args[] = {argv[0],        const_cast<char*>("-f"), const_cast<char*>("-o"),
                  options.data(), mount_point.data(),      nullptr};
  return fuse_main(5, args, &ops, nullptr);
}
