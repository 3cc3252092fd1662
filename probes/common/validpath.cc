#include "validpath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "row_links.h"
#include "run_protocol.h"

namespace {
enum class resolution { resolved, as_written, unresolvable, unreadable };

/// What realpath gives, in a fixed number of system calls: the kernel walks
/// the path once, and the descriptor's link names where it ended. The
/// kernel reads the caller's text, so a bad pointer is an error, not a
/// crash; whatever else it answers, the text could be read.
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
  if (realpath(path, resolved)) return resolution::resolved;
  return path[0] == '/' ? resolution::as_written : resolution::unresolvable;
}

/// The path made absolute and normalized without following links ("." and
/// empty components dropped, ".." taking one back); false when it does not
/// fit. The path has been read by the kernel already.
bool lexical_form(const char* path, char (&form)[PATH_MAX]) {
  const size_t length = strnlen(path, sizeof form);
  size_t used = 0;
  if (path[0] != '/') {
    if (!getcwd(form, sizeof form)) return false;
    used = strlen(form);
    form[used++] = '/';
  }
  if (used + length >= sizeof form) return false;
  memcpy(form + used, path, length);
  used += length;
  // Written over itself: each kept component moves left or stays.
  size_t out = 1;
  for (size_t at = 0; at < used;) {
    while (at < used && form[at] == '/') ++at;
    const size_t start = at;
    while (at < used && form[at] != '/') ++at;
    const size_t n = at - start;
    if (n == 0 || (n == 1 && form[start] == '.')) continue;
    if (n == 2 && form[start] == '.' && form[start + 1] == '.') {
      while (out > 1 && form[out - 1] != '/') --out;
      if (out > 1) --out;
      continue;
    }
    if (out > 1) form[out++] = '/';
    memmove(form + out, form + start, n);
    out += n;
  }
  form[0] = '/';
  form[out] = '\0';
  return true;
}

/// Whether a row passes through a symbolic link: from the launcher's list
/// when there is one, else looked up once per row of the library's tables.
class row_kinds {
 public:
  bool linked(const invalid_path_t* table, size_t i) {
    if (const char* list = launcher_list()) return probes::row_listed(list, table[i].prefix, table[i].length);
    unsigned char* state = state_of(table, i);
    if (!state) return probes::row_passes_through_link(table[i].prefix);
    unsigned char known = __atomic_load_n(state, __ATOMIC_RELAXED);
    if (known == unknown) {
      known = probes::row_passes_through_link(table[i].prefix) ? link : plain;
      __atomic_store_n(state, known, __ATOMIC_RELAXED);
    }
    return known == link;
  }

 private:
  static constexpr unsigned char unknown = 0, plain = 1, link = 2;
  static constexpr size_t max_rows = 256;
  unsigned char open_rows_[max_rows] = {};
  unsigned char exec_rows_[max_rows] = {};

  static const char* launcher_list() {
    // The environment as the process started: the launcher set it then.
    static const char* const list = getenv(run_protocol::linked_rows_variable);
    return list;
  }

  unsigned char* state_of(const invalid_path_t* table, size_t i) {
    if (i >= max_rows) return nullptr;
    if (table == invalid_open_paths) return &open_rows_[i];
    if (table == invalid_exec_paths) return &exec_rows_[i];
    return nullptr;
  }
};

row_kinds kinds;

bool starts_with(const char* text, const invalid_path_t& row) { return strncmp(text, row.prefix, row.length) == 0; }
}  // namespace

extern "C" int isvalidpath(const char* path, const invalid_path_t* table) {
  if (!path) return 1;
  // Resolution may fail and set errno; the caller's errno stays as it was.
  const int saved_errno = errno;
  char buffer[PATH_MAX];
  const resolution how = resolve(path, buffer);
  int valid = 1;
  if (how == resolution::resolved || how == resolution::as_written) {
    // A device name is judged as written: /dev/stdout and its like resolve
    // into /proc, which would make every use of them a report.
    const char* candidate = how == resolution::resolved && strncmp(path, "/dev/", 5) != 0 ? buffer : path;
    // A row that is a link is met only by the path as written: /usr/sbin/x
    // does not hard-code /sbin, though /sbin leads there.
    for (size_t i = 0; valid && table[i].prefix; ++i)
      if (starts_with(candidate, table[i]) && !kinds.linked(table, i)) valid = 0;
    if (valid && lexical_form(path, buffer))
      for (size_t i = 0; valid && table[i].prefix; ++i)
        if (starts_with(buffer, table[i]) && kinds.linked(table, i)) valid = 0;
  }
  errno = saved_errno;
  return valid;
}
