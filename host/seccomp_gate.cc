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
  // allowed wherever the program could start at all.
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return;
  text[n] = '\0';
  constexpr char field[] = "\nSeccomp:";
  for (const char* line = strchr(text, '\n'); line; line = strchr(line + 1, '\n')) {
    if (strncmp(line, field, sizeof field - 1) != 0) continue;
    const char* mode = line + sizeof field - 1;
    while (*mode == ' ' || *mode == '\t') ++mode;
    if (*mode != '0') close_system_calls();
    return;
  }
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
