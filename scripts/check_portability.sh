#!/usr/bin/env bash
# Fails (exit 1) naming each line outside the platform layer that reaches the
# OS past it: a POSIX header, a raw system call, an errno name, or the
# system's own handle inside a FileHandle (the layer's names for it). The layer
# (core/platform), the GTK window (application/shell), tests, test hosts and
# benchmarks may; every other tracked source file may not, unless
# scripts/portability_allowed.txt still lists it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

mapfile -t allowed < <(sed 's/#.*//; s/[[:space:]]*$//; /^$/d' scripts/portability_allowed.txt 2>/dev/null || true)
is_allowed() {
  local f
  for f in "${allowed[@]}"; do [ "$f" = "$1" ] && return 0; done
  return 1
}

headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<((fcntl|unistd|dirent|dlfcn|pwd|grp|signal|spawn|poll|termios|pthread|sched|netdb|libgen|fnmatch|glob|utime|syslog|semaphore|mqueue|aio)\.h|(sys|arpa|netinet|net)/[^>]*)>'
calls='(^|[^A-Za-z0-9_.>])::(open|openat|creat|read|write|close|stat|fstat|lstat|fstatat|statx|pread|pwrite|readv|writev|flock|fcntl|ioctl|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|readlink|readlinkat|mkdir|mkdirat|rmdir|fsync|fdatasync|syncfs|sync_file_range|ftruncate|truncate|lseek|dup|dup2|dup3|pipe|pipe2|mmap|munmap|madvise|kill|getpid|getppid|gethostname|realpath|access|faccessat|chmod|fchmod|chown|fchown|utimensat|futimens|isatty|sysconf|fork|execv|execvp|waitpid|getuid|geteuid|getrandom|copy_file_range|sendfile|posix_fadvise|clock_gettime)\(|(^|[^A-Za-z0-9_])(opendir|fdopendir|readdir|readdir_r|closedir|scandir|getrlimit|setrlimit|dlopen|dlsym|dlclose|dlerror|setenv|unsetenv|putenv|posix_fadvise|mallopt|gmtime_r|localtime_r|clock_gettime|sigaction|getpwuid|getpwuid_r)\('
errno_names='errno|E2BIG|EACCES|EADDRINUSE|EADDRNOTAVAIL|EADV|EAFNOSUPPORT|EAGAIN|EALREADY|EBADE|EBADF|EBADFD|EBADMSG|EBADR|EBADRQC|EBADSLT|EBFONT|EBUSY|ECANCELED|ECHILD|ECHRNG|ECOMM|ECONNABORTED|ECONNREFUSED|ECONNRESET|EDEADLK|EDEADLOCK|EDESTADDRREQ|EDOM|EDOTDOT|EDQUOT|EEXIST|EFAULT|EFBIG|EHOSTDOWN|EHOSTUNREACH|EHWPOISON|EIDRM|EILSEQ|EINPROGRESS|EINTR|EINVAL|EIO|EISCONN|EISDIR|EISNAM|EKEYEXPIRED|EKEYREJECTED|EKEYREVOKED|EL2HLT|EL2NSYNC|EL3HLT|EL3RST|ELIBACC|ELIBBAD|ELIBEXEC|ELIBMAX|ELIBSCN|ELNRNG|ELOOP|EMEDIUMTYPE|EMFILE|EMLINK|EMSGSIZE|EMULTIHOP|ENAMETOOLONG|ENAVAIL|ENETDOWN|ENETRESET|ENETUNREACH|ENFILE|ENOANO|ENOBUFS|ENOCSI|ENODATA|ENODEV|ENOENT|ENOEXEC|ENOKEY|ENOLCK|ENOLINK|ENOMEDIUM|ENOMEM|ENOMSG|ENONET|ENOPKG|ENOPROTOOPT|ENOSPC|ENOSR|ENOSTR|ENOSYS|ENOTBLK|ENOTCONN|ENOTDIR|ENOTEMPTY|ENOTNAM|ENOTRECOVERABLE|ENOTSOCK|ENOTSUP|ENOTTY|ENOTUNIQ|ENXIO|EOPNOTSUPP|EOVERFLOW|EOWNERDEAD|EPERM|EPFNOSUPPORT|EPIPE|EPROTO|EPROTONOSUPPORT|EPROTOTYPE|ERANGE|EREMCHG|EREMOTE|EREMOTEIO|ERESTART|ERFKILL|EROFS|ESHUTDOWN|ESOCKTNOSUPPORT|ESPIPE|ESRCH|ESRMNT|ESTALE|ESTRPIPE|ETIME|ETIMEDOUT|ETOOMANYREFS|ETXTBSY|EUCLEAN|EUNATCH|EUSERS|EWOULDBLOCK|EXDEV|EXFULL'
native_names='NativeHandle|native_of|adopt_native|write_all_native'

files=()
while IFS= read -r file; do
  case "$file" in
    core/platform/* | application/shell/* | tests/* | bench/* | *_test.cpp | *_test.h) continue ;;
  esac
  is_allowed "$file" || files+=("$file")
done < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.c' | sort -u)

status=0
report() {  # reason, then grep's "file:line:text" lines
  local line
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    local file="${line%%:*}" rest="${line#*:}"
    echo "$file:${rest%%:*}: $1: ${rest#*:}"
    status=1
  done <<<"$2"
}
if [ ${#files[@]} -gt 0 ]; then
  report "POSIX header" "$(grep -HnE "$headers" "${files[@]}" || true)"
  report "raw system call" "$(grep -HnE "$calls" "${files[@]}" || true)"
  report "errno name" "$(grep -HnwE "$errno_names" "${files[@]}" || true)"
  report "system handle" "$(grep -HnwE "$native_names" "${files[@]}" || true)"
fi

# A listed file that no longer needs its place is named, so the list shrinks.
for file in "${allowed[@]}"; do
  [ -f "$file" ] && grep -qE "$headers|$calls" "$file" && continue
  [ -f "$file" ] && grep -qwE "$errno_names|$native_names" "$file" && continue
  echo "portability: $file reaches the OS only through core/platform now; take it off scripts/portability_allowed.txt" >&2
done

if [ $status != 0 ]; then
  echo "portability: the lines above reach the OS past core/platform; give the layer a call for it" >&2
fi
exit $status
