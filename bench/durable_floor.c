// The durable floor of the window's rename, copy and undo: the least a
// program does for the same guarantee (every moved or copied file on the
// disk when it says it is done, no copy ever named before its data is on
// the disk, nothing replaced). Reads "old<TAB>new" lines (absolute paths,
// one folder each side) and:
//   move:   renames each old to new without replacing, then one fsync of
//           the new names' folder;
//   unmove: renames each new back to old the same way, then one fsync;
//   copy:   writes each copy into an unnamed file beside its new name
//           (copy_file_range), one syncfs of the volume, then names each
//           one (linkat, which never replaces), then one fsync of the folder;
//   uncopy: unlinks each new name, then one fsync of the folder.
// No other check and no other system call per file.
//
//   durable_floor move|unmove|copy|uncopy PAIRS_FILE
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

struct pair {
  char* from;
  char* to;
};

static size_t read_pairs(const char* file, struct pair** out) {
  FILE* in = fopen(file, "r");
  if (!in) {
    perror(file);
    exit(1);
  }
  size_t count = 0, room = 1024;
  struct pair* pairs = malloc(room * sizeof *pairs);
  char* line = NULL;
  size_t size = 0;
  for (ssize_t n; (n = getline(&line, &size, in)) > 0;) {
    if (line[n - 1] == '\n') line[n - 1] = '\0';
    char* tab = strchr(line, '\t');
    if (!tab) continue;
    *tab = '\0';
    if (count == room) pairs = realloc(pairs, (room *= 2) * sizeof *pairs);
    pairs[count].from = strdup(line);
    pairs[count].to = strdup(tab + 1);
    ++count;
  }
  free(line);
  fclose(in);
  *out = pairs;
  return count;
}

static void sync_folder_of(const char* path) {
  char* copy = strdup(path);
  const int fd = open(dirname(copy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) perror("fsync");
  if (fd >= 0) close(fd);
  free(copy);
}

static int move_all(struct pair* pairs, size_t count, int back) {
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* from = back ? pairs[i].to : pairs[i].from;
    const char* to = back ? pairs[i].from : pairs[i].to;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
      perror(from);
      failed = 1;
    }
  }
  if (count) sync_folder_of(back ? pairs[0].from : pairs[0].to);
  return failed;
}

static int copy_all(struct pair* pairs, size_t count) {
  // Every copy stays open, unnamed, until the one flush: as many as the
  // process may open, a group at a time.
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  size_t group = limit.rlim_cur > 64 ? (size_t)(limit.rlim_cur - 32) : 32;
  int* fds = malloc(group * sizeof *fds);
  char* folder = strdup(pairs[0].to);
  dirname(folder);
  int failed = 0;
  for (size_t begin = 0; begin < count; begin += group) {
    const size_t end = begin + group < count ? begin + group : count;
    for (size_t i = begin; i < end; ++i) {
      const int in = open(pairs[i].from, O_RDONLY | O_CLOEXEC);
      struct stat st;
      const int out = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
      fds[i - begin] = out;
      if (in < 0 || out < 0 || fstat(in, &st) != 0 ||
          copy_file_range(in, NULL, out, NULL, (size_t)st.st_size, 0) != st.st_size) {
        perror(pairs[i].from);
        failed = 1;
      }
      if (in >= 0) close(in);
    }
    if (syncfs(fds[0]) != 0) perror("syncfs");
    for (size_t i = begin; i < end; ++i) {
      if (fds[i - begin] < 0) continue;
      if (linkat(fds[i - begin], "", AT_FDCWD, pairs[i].to, AT_EMPTY_PATH) != 0) {
        perror(pairs[i].to);
        failed = 1;
      }
      close(fds[i - begin]);
    }
  }
  if (count) sync_folder_of(pairs[0].to);
  free(fds);
  free(folder);
  return failed;
}

static int uncopy_all(struct pair* pairs, size_t count) {
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    if (unlink(pairs[i].to) != 0) {
      perror(pairs[i].to);
      failed = 1;
    }
  }
  if (count) sync_folder_of(pairs[0].to);
  return failed;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: durable_floor move|unmove|copy|uncopy PAIRS_FILE\n");
    return 2;
  }
  struct pair* pairs;
  const size_t count = read_pairs(argv[2], &pairs);
  if (strcmp(argv[1], "move") == 0) return move_all(pairs, count, 0);
  if (strcmp(argv[1], "unmove") == 0) return move_all(pairs, count, 1);
  if (strcmp(argv[1], "copy") == 0) return count ? copy_all(pairs, count) : 0;
  if (strcmp(argv[1], "uncopy") == 0) return uncopy_all(pairs, count);
  fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
