#include "validpath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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
/// The resolved forms of the rows that are symbolic links on this machine
/// (/sbin on a merged /usr is /usr/sbin): a candidate is resolved before
/// the test, so only the resolved form of such a row can ever match it.
class linked_rows {
 public:
  /// The resolved form of row i, or null; nothing until ready.
  const char* form(size_t i, size_t& length) const {
    if (__atomic_load_n(&state_, __ATOMIC_ACQUIRE) != ready || i >= max_rows || !length_[i]) return nullptr;
    length = length_[i];
    return pool_ + offset_[i];
  }

  /// Resolves the table's rows once; a thread that finds another at it
  /// goes on with the rows as written.
  void prepare(const invalid_path_t* table) {
    // Every path check comes here: once resolved, a plain load suffices.
    if (__atomic_load_n(&state_, __ATOMIC_ACQUIRE) != unresolved) return;
    int expected = unresolved;
    if (!__atomic_compare_exchange_n(&state_, &expected, resolving, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
    size_t used = 0;
    for (size_t i = 0; table[i].prefix && i < max_rows; ++i) {
      struct stat st;
      char resolved[PATH_MAX];
      if (lstat(table[i].prefix, &st) != 0 || !S_ISLNK(st.st_mode) || !realpath(table[i].prefix, resolved)) continue;
      const size_t n = strlen(resolved);
      if (used + n + 1 > sizeof pool_) break;
      memcpy(pool_ + used, resolved, n + 1);
      offset_[i] = used;
      length_[i] = n;
      used += n + 1;
    }
    __atomic_store_n(&state_, ready, __ATOMIC_RELEASE);
  }

 private:
  static constexpr size_t max_rows = 256;
  static constexpr int unresolved = 0, resolving = 1, ready = 2;
  int state_ = unresolved;
  char pool_[4096];
  size_t offset_[max_rows] = {};
  size_t length_[max_rows] = {};
};

linked_rows open_links, exec_links;

linked_rows* links_of(const invalid_path_t* table) {
  return table == invalid_open_paths ? &open_links : table == invalid_exec_paths ? &exec_links : nullptr;
}
}  // namespace

extern "C" int isvalidpath(const char* path, const invalid_path_t* table) {
  if (!path) return 1;
  // Resolution may fail and set errno; the caller's errno stays as it was.
  const int saved_errno = errno;
  char resolved[PATH_MAX];
  const resolution how = resolve(path, resolved);
  linked_rows* links = links_of(table);
  if (links && how != resolution::unreadable) links->prepare(table);
  errno = saved_errno;
  if (how == resolution::unreadable || how == resolution::unresolvable) return 1;
  // A device name is judged as written: /dev/stdout and its like resolve
  // into /proc, which would make every use of them a report.
  const char* candidate = how == resolution::resolved && strncmp(path, "/dev/", 5) != 0 ? resolved : path;
  for (size_t i = 0; table[i].prefix; ++i) {
    if (strncmp(candidate, table[i].prefix, table[i].length) == 0) return 0;
    size_t length = 0;
    const char* linked = links ? links->form(i, length) : nullptr;
    if (linked && strncmp(candidate, linked, length) == 0) return 0;
  }
  return 1;
}
