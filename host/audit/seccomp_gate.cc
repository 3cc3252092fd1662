#include "seccomp_gate.h"

#include <fcntl.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

bool seccomp_filter_seen;

namespace {
uintptr_t real_prctl, real_syscall;

void close_system_calls() { __atomic_store_n(&seccomp_filter_seen, true, __ATOMIC_RELAXED); }

// prctl and syscall are variadic; six words are passed on, as many as any
// system call takes, whatever the caller gave.
int watch_prctl(int option, unsigned long a, unsigned long b, unsigned long c, unsigned long d) {
  const int result = reinterpret_cast<int (*)(int, ...)>(real_prctl)(option, a, b, c, d);
  if (result == 0 && option == PR_SET_SECCOMP) close_system_calls();
  return result;
}

long watch_syscall(long number, long a, long b, long c, long d, long e, long f) {
  const long result = reinterpret_cast<long (*)(long, ...)>(real_syscall)(number, a, b, c, d, e, f);
  if (result >= 0 && number == SYS_seccomp) close_system_calls();
  return result;
}
}  // namespace

void read_seccomp_mode() {
  // The dynamic linker has just opened and read files: these calls are
  // allowed wherever the program could start at all. The text is read a
  // little at a time, to keep the stack it takes small.
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  constexpr char field[] = "\nSeccomp:";
  size_t matched = 0;
  bool in_value = false;
  char text[1024];
  for (ssize_t n; (n = read(fd, text, sizeof text)) > 0;)
    for (ssize_t i = 0; i < n; ++i) {
      const char c = text[i];
      if (in_value) {
        if (c == ' ' || c == '\t') continue;
        if (c != '0') close_system_calls();
        close(fd);
        return;
      }
      matched = c == field[matched] ? matched + 1 : c == field[0] ? 1 : 0;
      in_value = matched == sizeof field - 1;
    }
  close(fd);
}

void* seccomp_watcher(const char* name, uintptr_t real) {
  if (!strcmp(name, seccomp_functions[0])) {
    __atomic_store_n(&real_prctl, real, __ATOMIC_RELEASE);
    return reinterpret_cast<void*>(watch_prctl);
  }
  if (!strcmp(name, seccomp_functions[1])) {
    __atomic_store_n(&real_syscall, real, __ATOMIC_RELEASE);
    return reinterpret_cast<void*>(watch_syscall);
  }
  return nullptr;
}
