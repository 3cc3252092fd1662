// The C library's system call functions that the audit object and the
// probe code linked into it use, made straight to the kernel. Under the
// program's seccomp filter each fails with ENOSYS instead of making the
// call (a pointer the probes cannot copy safely then goes unjudged), so
// the host never makes a system call the program did not allow.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "kernel.h"
#include "seccomp_gate.h"

namespace {
__thread int host_errno __attribute__((tls_model("initial-exec")));

long refused(int error = ENOSYS) {
  host_errno = error;
  return -1;
}

/// A kernel result as the C library gives it: -1 and errno on failure.
long checked(long result) { return kernel::failed(result) ? refused(static_cast<int>(-result)) : result; }

template <typename... A>
long gated(long number, A... args) {
  if (system_calls_closed()) return refused();
  return checked(kernel::call(number, args...));
}
}  // namespace

extern "C" {
// The host's own errno: the program's is never touched.
int* __errno_location() noexcept { return &host_errno; }

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  return static_cast<int>(gated(SYS_openat, AT_FDCWD, path, flags, mode));
}

int close(int fd) { return static_cast<int>(gated(SYS_close, fd)); }

ssize_t read(int fd, void* buf, size_t size) { return gated(SYS_read, fd, buf, size); }

ssize_t writev(int fd, const struct iovec* pieces, int count) { return gated(SYS_writev, fd, pieces, count); }

int fcntl(int fd, int command, ...) {
  va_list ap;
  va_start(ap, command);
  const long argument = va_arg(ap, long);
  va_end(ap);
  return static_cast<int>(gated(SYS_fcntl, fd, command, argument));
}

ssize_t readlink(const char* path, char* buf, size_t size) noexcept {
  return gated(SYS_readlinkat, AT_FDCWD, path, buf, size);
}

int lstat(const char* path, struct stat* buf) noexcept {
  return static_cast<int>(gated(SYS_newfstatat, AT_FDCWD, path, buf, AT_SYMLINK_NOFOLLOW));
}

int fstat(int fd, struct stat* buf) noexcept {
  return static_cast<int>(gated(SYS_newfstatat, fd, "", buf, AT_EMPTY_PATH));
}

pid_t getpid() noexcept { return static_cast<pid_t>(gated(SYS_getpid)); }

void* mmap(void* at, size_t size, int protection, int flags, int fd, off_t offset) noexcept {
  const long result = gated(SYS_mmap, at, size, protection, flags, fd, offset);
  return result == -1 ? MAP_FAILED : reinterpret_cast<void*>(result);
}

ssize_t process_vm_readv(pid_t pid, const struct iovec* local, unsigned long local_count, const struct iovec* remote,
                         unsigned long remote_count, unsigned long flags) noexcept {
  if (system_calls_closed()) return refused(EFAULT);
  return checked(kernel::call(SYS_process_vm_readv, pid, local, local_count, remote, remote_count, flags));
}

// The plug-ins' lexical path form and the table of loaded objects always
// give a buffer.
char* getcwd(char* buf, size_t size) noexcept {
  if (!buf || size == 0) return refused(EINVAL), nullptr;
  const long length = gated(SYS_getcwd, buf, size);
  if (length < 0) return nullptr;
  // An unreachable directory comes back as "(unreachable)/...".
  if (length == 0 || buf[0] != '/') return refused(ENOENT), nullptr;
  return buf;
}
}
