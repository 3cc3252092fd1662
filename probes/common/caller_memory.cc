#include "caller_memory.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

namespace probes {
bool copy_from_caller(void* to, const void* from, size_t n) {
  if (n == 0) return true;
  const int saved_errno = errno;
  // The kernel copies, so an unreadable page is an error code, not a signal.
  iovec local = {to, n};
  iovec remote = {const_cast<void*>(from), n};
  const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  bool ok = copied == static_cast<ssize_t>(n);
  // Where the kernel forbids the call (a seccomp filter), read as before.
  if (copied < 0 && (errno == ENOSYS || errno == EPERM)) {
    memcpy(to, from, n);
    ok = true;
  }
  errno = saved_errno;
  return ok;
}

bool copy_string_from_caller(char* to, const char* from, size_t size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (size_t done = 0; done < size;) {
    // A page is readable or not as a whole: read up to the end of one.
    const uintptr_t at = reinterpret_cast<uintptr_t>(from + done);
    size_t chunk = page - at % page;
    if (chunk > size - done) chunk = size - done;
    if (!copy_from_caller(to + done, from + done, chunk)) return false;
    if (memchr(to + done, '\0', chunk)) return true;
    done += chunk;
  }
  return false;
}
}  // namespace probes
