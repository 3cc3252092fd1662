#pragma once
// A program under a seccomp filter may be killed for any system call it
// does not make itself. From the moment a filter is in place (installed
// before this process started, or by the program through prctl or
// syscall), the host makes no system call of its own: reports are counted
// as lost instead, and the plug-ins' system calls fail with an error.
#include <stdint.h>

/// Reads whether a filter was in place when the process started.
void read_seccomp_mode();

/// Whether the host must make no more system calls.
inline bool system_calls_closed() {
  extern bool seccomp_filter_seen;
  return __atomic_load_n(&seccomp_filter_seen, __ATOMIC_RELAXED);
}

/// The functions through which a program installs a filter.
constexpr const char* seccomp_functions[] = {"prctl", "syscall"};

/// The watcher to bind in place of the program's prctl or syscall, which
/// can install a filter; null for any other function.
void* seccomp_watcher(const char* name, uintptr_t real);
