// The stream every report and trace line goes to. A line is formatted into
// the stream's buffer under the host's lock and written with one write(),
// so lines from many threads and processes never mix, and a line reaches
// the file even when the application ends with _exit right after.
#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>
#include <unistd.h>

#include "abi_host.h"
#include "trace_start.h"

namespace {
// Far above the descriptors an application expects to find free.
constexpr int lowest_descriptor = 500;
char stream_buffer[1 << 16];

pthread_mutex_t lock;
int process_id;

void init_lock() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A signal handler may report while its thread holds the lock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock, &attr);
  pthread_mutexattr_destroy(&attr);
}

void acquire() { pthread_mutex_lock(&lock); }

void release() {
  fflush(__abi_outfile);
  pthread_mutex_unlock(&lock);
}

// Run by the application's fork: no thread may be inside a line when the
// process is copied, and the child starts with a free lock of its own.
void before_fork() { acquire(); }
void after_fork_in_parent() { pthread_mutex_unlock(&lock); }
void after_fork_in_child() {
  init_lock();
  process_id = getpid();
}

int* host_errno() { return &errno; }
}  // namespace

extern "C" {
extern void* __dso_handle;
FILE* __abi_outfile;
int abi_strpsz = 32;
int* (*__abi_real_errno)(void) = host_errno;

int probe_fprintf(FILE* stream, const char* format, ...) {
  acquire();
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stream, format, ap);
  va_end(ap);
  release();
  return n;
}

int abilock(void*) {
  acquire();
  fprintf(__abi_outfile, "%d %s(", process_id, current_trace_name());
  return 0;
}

int abiunlock(void*) {
  release();
  return 0;
}

int spf_prtype(FILE* stream, const char* type_name, int depth, const void* value) {
  if (depth == 0) {
    if (!strcmp(type_name, "int") || !strcmp(type_name, "pid_t") || !strcmp(type_name, "tnf_arg_kind_t"))
      return fprintf(stream, "%d\n", *static_cast<const int*>(value));
    if (!strcmp(type_name, "long")) return fprintf(stream, "%ld\n", *static_cast<const long*>(value));
    return fprintf(stream, "%lu\n", *static_cast<const unsigned long*>(value));
  }
  if (depth == 1 && !strcmp(type_name, "char") && value)
    return fprintf(stream, "\"%.*s\"\n", abi_strpsz, static_cast<const char*>(value));
  return fprintf(stream, "(%s%s) %p\n", type_name, depth == 1 ? " *" : " **", value);
}
}

void output_open(const char* path) {
  init_lock();
  process_id = getpid();
  int fd = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
  int target = fcntl(fd >= 0 ? fd : 2, F_DUPFD_CLOEXEC, lowest_descriptor);
  if (fd >= 0) close(fd);
  if (path && fd < 0) {
    dprintf(2, "abihost: cannot open %s: %s; writing to standard error\n", path, strerror(errno));
    target = fcntl(2, F_DUPFD_CLOEXEC, lowest_descriptor);
  }
  __abi_outfile = fdopen(target, "a");
  if (!__abi_outfile) __abi_outfile = stderr;
  setvbuf(__abi_outfile, stream_buffer, _IOFBF, sizeof stream_buffer);
  // The host's lock serialises every use of the stream.
  __fsetlocking(__abi_outfile, FSETLOCKING_BYCALLER);
}

void output_use_application_libc(const application_libc_functions& libc) {
  if (libc.errno_location) __abi_real_errno = reinterpret_cast<int* (*)(void)>(libc.errno_location);
  using register_atfork_fn = int (*)(void (*)(), void (*)(), void (*)(), void*);
  if (libc.register_atfork)
    reinterpret_cast<register_atfork_fn>(libc.register_atfork)(before_fork, after_fork_in_parent, after_fork_in_child,
                                                               __dso_handle);
}

void output_set_string_size(int size) { abi_strpsz = size; }
