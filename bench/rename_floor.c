// The floor of the command-line comparison: the least any program does for
// the same run. Lists one folder, sorts its names by bytes, makes each
// release name's new name ("Show.Name.7.S02E13.<tags>.mkv" becomes
// "Show Name 7 - S02E13.mkv") and either prints each pair (--test) or
// renames each file with the system's no-replace rename and prints a line
// per renamed file. No other check, no other system call per file.
// --list is the floor of any listing: it reads the folder and prints each
// visible name's path as the listing gives it, nothing sorted or made.
//
//   rename_floor [--test | --list] FOLDER
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int by_bytes(const void* a, const void* b) {
  return strcmp(*(const char* const*)a, *(const char* const*)b);
}

static int is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes the new name of `name` to `out` (room for `size` bytes); 0 when the
// name is not a release name ending in ".mkv".
static int new_name(const char* name, char* out, size_t size) {
  const size_t length = strlen(name);
  if (length < 4 || strcmp(name + length - 4, ".mkv") != 0) return 0;
  for (const char* mark = strstr(name, ".S"); mark; mark = strstr(mark + 1, ".S")) {
    if (!(is_digit(mark[2]) && is_digit(mark[3]) && mark[4] == 'E' && is_digit(mark[5]) &&
          is_digit(mark[6]) && mark[7] == '.'))
      continue;
    const size_t show = (size_t)(mark - name);
    if (show + 20 > size) return 0;
    for (size_t i = 0; i < show; ++i) out[i] = name[i] == '.' ? ' ' : name[i];
    snprintf(out + show, size - show, " - %.6s.mkv", mark + 1);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  const int test = argc == 3 && strcmp(argv[1], "--test") == 0;
  const int list = argc == 3 && strcmp(argv[1], "--list") == 0;
  if (argc != 2 + test + list) {
    fprintf(stderr, "usage: rename_floor [--test | --list] FOLDER\n");
    return 2;
  }
  const char* folder = argv[argc - 1];
  DIR* listing = opendir(folder);
  if (!listing) {
    perror(folder);
    return 1;
  }
  if (list) {
    for (struct dirent* entry; (entry = readdir(listing));)
      if (entry->d_name[0] != '.') printf("%s/%s\n", folder, entry->d_name);
    closedir(listing);
    return 0;
  }
  size_t count = 0, room = 1024;
  char** names = malloc(room * sizeof *names);
  for (struct dirent* entry; (entry = readdir(listing));) {
    if (entry->d_name[0] == '.') continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(entry->d_name);
  }
  closedir(listing);
  qsort(names, count, sizeof *names, by_bytes);

  char from[4096], to[4096], name[1024];
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!new_name(names[i], name, sizeof name)) continue;
    snprintf(from, sizeof from, "%s/%s", folder, names[i]);
    if (test) {
      printf("%s  ->  %s\n", from, name);
      continue;
    }
    snprintf(to, sizeof to, "%s/%s", folder, name);
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
      perror(from);
      failed = 1;
      continue;
    }
    printf("%s  ->  %s\n", from, to);
  }
  return failed;
}
