#include "validpath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "caller_memory.h"

namespace {
enum class resolution { resolved, as_written, unresolvable, unreadable };

/// What realpath gives, in a fixed number of system calls: the kernel walks
/// the path once, and the descriptor's link names where it ended. The
/// kernel reads the caller's text, so a bad pointer is an error, not a crash.
resolution resolve(const char* path, char (&resolved)[PATH_MAX]) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, resolved, sizeof resolved - 1);
    close(fd);
    if (n > 0 && resolved[0] == '/') {
      resolved[n] = '\0';
      return resolution::resolved;
    }
  } else if (errno == EFAULT) {
    return resolution::unreadable;
  } else if (errno != EMFILE && errno != ENFILE) {
    return path[0] == '/' ? resolution::as_written : resolution::unresolvable;
  }
  // No descriptor to spare, or no /proc: the library's own resolution.
  char copy[PATH_MAX];
  if (!probes::copy_string_from_caller(copy, path, sizeof copy)) return resolution::unreadable;
  if (realpath(copy, resolved)) return resolution::resolved;
  return copy[0] == '/' ? resolution::as_written : resolution::unresolvable;
}
}  // namespace

extern "C" int isvalidpath(const char* path, const invalid_path_t* table) {
  if (!path) return 1;
  // Resolution may fail and set errno; the caller's errno stays as it was.
  const int saved_errno = errno;
  char resolved[PATH_MAX];
  const resolution how = resolve(path, resolved);
  errno = saved_errno;
  if (how == resolution::unreadable || how == resolution::unresolvable) return 1;
  // A device name is judged as written: /dev/stdout and its like resolve
  // into /proc, which would make every use of them a report.
  const char* candidate = how == resolution::resolved && strncmp(path, "/dev/", 5) != 0 ? resolved : path;
  for (const invalid_path_t* row = table; row->prefix; ++row)
    if (strncmp(candidate, row->prefix, row->length) == 0) return 0;
  return 1;
}
