#include "validpath.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

extern "C" int isvalidpath(const char* path, const invalid_path_t* table) {
  if (!path) return 1;
  char resolved[PATH_MAX];
  const char* candidate = path;
  if (path[0] != '/') {
    if (!realpath(path, resolved)) return 1;
    candidate = resolved;
  } else if (strncmp(path, "/dev/", 5) != 0 && realpath(path, resolved)) {
    // A device name is judged as written: /dev/stdout and its like resolve
    // into /proc, which would make every use of them a report.
    candidate = resolved;
  }
  for (const invalid_path_t* row = table; row->prefix; ++row)
    if (strncmp(candidate, row->prefix, row->length) == 0) return 0;
  return 1;
}
