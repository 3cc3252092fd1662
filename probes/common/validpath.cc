#include "validpath.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

extern "C" int isvalidpath(const char* path, const invalid_path_t* table) {
  if (!path) return 1;
  // Resolution may fail and set errno; the caller's errno stays as it was.
  const int saved_errno = errno;
  char resolved[PATH_MAX];
  const char* candidate = path;
  if (path[0] != '/') {
    bool resolved_ok = realpath(path, resolved) != nullptr;
    errno = saved_errno;
    if (!resolved_ok) return 1;
    candidate = resolved;
  } else if (strncmp(path, "/dev/", 5) != 0) {
    // A device name is judged as written: /dev/stdout and its like resolve
    // into /proc, which would make every use of them a report.
    if (realpath(path, resolved)) candidate = resolved;
    errno = saved_errno;
  }
  for (const invalid_path_t* row = table; row->prefix; ++row)
    if (strncmp(candidate, row->prefix, row->length) == 0) return 0;
  return 1;
}
