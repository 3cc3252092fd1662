// The libc functions through which the plug-ins (and this library) make
// system calls, defined here so that they come first in the audit
// namespace's lookup: under the program's seccomp filter they fail with
// ENOSYS instead of making the call. A pointer the probes cannot copy
// safely then goes unjudged.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include "seccomp_gate.h"

extern "C" char* __realpath_chk(const char* path, char* resolved, size_t size);

namespace {
long refused(int error = ENOSYS) {
  errno = error;
  return -1;
}
}  // namespace

extern "C" {
int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (system_calls_closed()) return static_cast<int>(refused());
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

int close(int fd) {
  if (system_calls_closed()) return static_cast<int>(refused());
  return static_cast<int>(syscall(SYS_close, fd));
}

ssize_t readlink(const char* path, char* buf, size_t size) {
  if (system_calls_closed()) return refused();
  return syscall(SYS_readlinkat, AT_FDCWD, path, buf, size);
}

int lstat(const char* path, struct stat* buf) {
  if (system_calls_closed()) return static_cast<int>(refused());
  return static_cast<int>(syscall(SYS_newfstatat, AT_FDCWD, path, buf, AT_SYMLINK_NOFOLLOW));
}

pid_t getpid() {
  if (system_calls_closed()) return static_cast<pid_t>(refused());
  return static_cast<pid_t>(syscall(SYS_getpid));
}

ssize_t process_vm_readv(pid_t pid, const struct iovec* local, unsigned long local_count,
                         const struct iovec* remote, unsigned long remote_count, unsigned long flags) {
  if (system_calls_closed()) return refused(EFAULT);
  return syscall(SYS_process_vm_readv, pid, local, local_count, remote, remote_count, flags);
}

// The plug-ins' lexical path form and the table of loaded objects always
// give a buffer.
char* getcwd(char* buf, size_t size) {
  if (system_calls_closed()) return reinterpret_cast<char*>(refused());
  if (!buf || size == 0) return reinterpret_cast<char*>(refused(EINVAL));
  const long length = syscall(SYS_getcwd, buf, size);
  if (length < 0) return nullptr;
  // An unreachable directory comes back as "(unreachable)/...".
  if (length == 0 || buf[0] != '/') return reinterpret_cast<char*>(refused(ENOENT));
  return buf;
}

char* realpath(const char* path, char* resolved) {
  if (system_calls_closed()) return reinterpret_cast<char*>(refused());
  return __realpath_chk(path, resolved, PATH_MAX);
}
}
