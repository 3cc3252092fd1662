// Where every report and trace line goes, and how it gets there. A line is
// formatted into a bounded buffer and written with one write(): lines from
// many threads and processes never mix, a signal handler that reports while
// its thread is inside a report cannot deadlock or splice, and nothing is
// buffered that an _exit could lose. The host holds no descriptor of its
// own between lines unless the target is a fifo or a socket, and it never
// writes into a descriptor that the program has closed or reused.
#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <dlfcn.h>
#include <stdint.h>

#include "abi_host.h"
#include "call_site.h"
#include "output_target.h"
#include "trace_start.h"

namespace {
// A longer line is cut to this, the most a pipe takes in one piece.
constexpr size_t line_limit = PIPE_BUF;
constexpr char cut_mark[] = " [...]\n";

enum class target_kind { none, descriptor, path };
target_kind kind = target_kind::none;
int target_fd = -1;
output_identity target_id;
char target_path[PATH_MAX];
char error_marker[PATH_MAX];
volatile sig_atomic_t reader_gone;
int process_id;
// -p: each line names its process; -c: lines are counted by the launcher
// at the end of the run instead of written one by one.
bool name_the_process;
bool where_wanted;
char relay_fifo[PATH_MAX];
char program_name[64];
char program_path[PATH_MAX];
char count_file[PATH_MAX];

/// Ends a line that was cut at line_limit with the mark.
size_t mark_cut(char* line) {
  memcpy(line + line_limit - (sizeof cut_mark - 1), cut_mark, sizeof cut_mark - 1);
  return line_limit;
}

/// Leaves word of a failed write where the launcher looks at the end of the
/// run, so that it is said once, whatever number of processes met it.
void note_write_error(int error) {
  static volatile sig_atomic_t noted;
  if (noted || !error_marker[0]) return;
  noted = 1;
  const int fd = open(error_marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const char* text = strerror(error);
  [[maybe_unused]] const ssize_t written = write(fd, text, strlen(text));
  close(fd);
}

/// One write into a file, which raises no SIGPIPE.
void write_to_file(int fd, const char* data, size_t size) {
  ssize_t written;
  do written = write(fd, data, size);
  while (written < 0 && errno == EINTR);
  if (written < 0) note_write_error(errno);
}

/// One write, and a reader that went away costs the program nothing: the
/// SIGPIPE it would raise is taken back, and later lines are dropped.
void write_line(int fd, const char* data, size_t size) {
  sigset_t pipe_only, before, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE);
  ssize_t written;
  do written = write(fd, data, size);
  while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE) {
    reader_gone = 1;
    const struct timespec now = {0, 0};
    if (!already_pending) sigtimedwait(&pipe_only, nullptr, &now);
  } else if (written < 0 && errno != EAGAIN) {
    note_write_error(errno);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

/// "    at OBJECT+0xOFFSET\n" for the latest watched call of this thread; the
/// launcher adds the function, file and line where the object has them.
size_t describe_call_site(char* out, size_t room) {
  void* site = current_call_site();
  Dl_info info;
  int n;
  if (site && dladdr(site, &info) && info.dli_fname && info.dli_fbase)
    n = snprintf(
        out, room, "    at %s+0x%lx\n", strchr(info.dli_fname, '/') ? info.dli_fname : program_path,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(site) - reinterpret_cast<uintptr_t>(info.dli_fbase)));
  else
    n = snprintf(out, room, "    at %p\n", site);
  return n < 0 || static_cast<size_t>(n) >= room ? 0 : static_cast<size_t>(n);
}

/// Appends a line to a file opened for it alone, so that no descriptor
/// stays open in the program between lines.
void append_to(const char* path, int flags, mode_t mode, const char* data, size_t size) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | flags, mode);
  if (fd < 0) return note_write_error(errno);
  write_to_file(fd, data, size);
  close(fd);
}

void emit_to_target(const char* data, size_t size) {
  if (reader_gone || kind == target_kind::none) return;
  if (kind == target_kind::descriptor) {
    if (output_identity_of(target_fd) == target_id) write_line(target_fd, data, size);
  } else {
    // The launcher saw to it that the path names no fifo or socket.
    append_to(target_path, O_NOCTTY, 0666, data, size);
  }
}

/// -w: lines go to the launcher through the run's fifo, to be completed
/// with function, file and line. No launcher reading: no line.
void relay_line(const char* data, size_t size) {
  const int fd = open(relay_fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  write_line(fd, data, size);
  close(fd);
}

/// Where a finished line goes: the launcher's count (-c, counted without
/// the process's name), the launcher's fifo (-w), or the target.
void emit(const char* data, size_t size) {
  const int saved_errno = errno;
  char line[line_limit + 1];
  if (!count_file[0] && name_the_process) {
    int prefix = snprintf(line, sizeof line, "%d %s: ", process_id, program_name);
    if (prefix < 0 || static_cast<size_t>(prefix) >= line_limit) prefix = 0;
    const size_t total = static_cast<size_t>(prefix) + size;
    memcpy(line + prefix, data, total > line_limit ? line_limit - static_cast<size_t>(prefix) : size);
    data = line;
    size = total > line_limit ? mark_cut(line) : total;
  }
  if (count_file[0])
    append_to(count_file, O_NOFOLLOW, 0600, data, size);
  else if (relay_fifo[0])
    relay_line(data, size);
  else
    emit_to_target(data, size);
  errno = saved_errno;
}

// A trace line is written piece by piece between abilock and abiunlock, into
// the stream the plug-ins know, which collects it here. One thread at a time
// holds the lock, with every signal blocked, so no handler can enter a trace
// on that thread and no thread can be stopped holding it.
pthread_mutex_t trace_lock = PTHREAD_MUTEX_INITIALIZER;
char trace_line[line_limit + 1];
size_t trace_length;
bool trace_cut;
thread_local sigset_t mask_outside_trace;

ssize_t collect(void*, const char* data, size_t size) {
  const size_t room = line_limit - trace_length;
  const size_t taken = size < room ? size : room;
  memcpy(trace_line + trace_length, data, taken);
  trace_length += taken;
  if (taken < size) trace_cut = true;
  return static_cast<ssize_t>(size);
}

void block_all_signals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask_outside_trace);
}

void restore_signals() { pthread_sigmask(SIG_SETMASK, &mask_outside_trace, nullptr); }

// Run by the application's fork: the child must not inherit the lock held.
void before_fork() {
  block_all_signals();
  pthread_mutex_lock(&trace_lock);
}
void after_fork_in_parent() {
  pthread_mutex_unlock(&trace_lock);
  restore_signals();
}
void after_fork_in_child() {
  pthread_mutex_init(&trace_lock, nullptr);
  process_id = getpid();
  restore_signals();
}

int* host_errno() { return &errno; }

void use_target_from_environment() {
  const char* fd_target = getenv("ABIHOST_OUTPUT_FD");
  const char* path_target = getenv("ABIHOST_OUTPUT");
  const char* stderr_id = getenv("ABIHOST_STDERR");
  if (fd_target && parse_output_descriptor(fd_target, target_fd, target_id)) {
    kind = target_kind::descriptor;
  } else if (path_target && *path_target && strlen(path_target) < sizeof target_path) {
    strcpy(target_path, path_target);
    kind = target_kind::path;
  } else {
    // Standard error as the run found it (empty when it was closed); a
    // process whose descriptor 2 is something else by now, such as a
    // daemon's log, gets no lines there.
    if (stderr_id)
      parse_output_identity(stderr_id, target_id);
    else
      target_id = output_identity_of(2);
    target_fd = 2;
    if (target_id.valid()) kind = target_kind::descriptor;
  }
  const char* run_dir = getenv("ABIHOST_RUN_DIR");
  if (run_dir && *run_dir) snprintf(error_marker, sizeof error_marker, "%s/write-error", run_dir);
  const char* count = getenv("ABIHOST_COUNT");
  if (run_dir && *run_dir && count && !strcmp(count, "1")) snprintf(count_file, sizeof count_file, "%s/lines", run_dir);
  const char* who = getenv("ABIHOST_WHO");
  name_the_process = who && !strcmp(who, "1");
  const char* relay = getenv("ABIHOST_RELAY");
  if (relay && *relay && strlen(relay) < sizeof relay_fifo) strcpy(relay_fifo, relay);
  const char* where = getenv("ABIHOST_WHERE");
  where_wanted = where && !strcmp(where, "1");
  char* exe = program_path;
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof program_path - 1);
  exe[n > 0 ? n : 0] = '\0';
  const char* base = strrchr(exe, '/');
  // The name as the kernel keeps it for the process list, at most 63 bytes.
  const char* name = base ? base + 1 : exe;
  const size_t length = strnlen(name, sizeof program_name - 1);
  memcpy(program_name, name, length);
  program_name[length] = '\0';
}
}  // namespace

extern "C" {
extern void* __dso_handle;
FILE* __abi_outfile;
int abi_strpsz = 32;
int* (*__abi_real_errno)(void) = host_errno;

int probe_fprintf(FILE*, const char* format, ...) {
  char line[line_limit + 1];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n < 0) return n;
  size_t length = static_cast<size_t>(n) > line_limit ? mark_cut(line) : static_cast<size_t>(n);
  // -w: the call site goes in the same write, right under its report.
  if (where_wanted) length += describe_call_site(line + length, sizeof line - length);
  emit(line, length);
  return n;
}

int abilock(void*) {
  block_all_signals();
  pthread_mutex_lock(&trace_lock);
  trace_length = 0;
  trace_cut = false;
  fprintf(__abi_outfile, "%d %s(", process_id, current_trace_name());
  return 0;
}

int abiunlock(void*) {
  fflush(__abi_outfile);
  emit(trace_line, trace_cut ? mark_cut(trace_line) : trace_length);
  pthread_mutex_unlock(&trace_lock);
  restore_signals();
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

void output_open() {
  process_id = getpid();
  use_target_from_environment();
  cookie_io_functions_t io = {};
  io.write = collect;
  __abi_outfile = fopencookie(nullptr, "w", io);
  if (!__abi_outfile) return;
  static char stream_buffer[line_limit];
  setvbuf(__abi_outfile, stream_buffer, _IOFBF, sizeof stream_buffer);
  // The trace lock serialises every use of the stream.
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
