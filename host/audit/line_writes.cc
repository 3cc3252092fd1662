#include "line_writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "lost_reports.h"
#include "runtime/kernel.h"

namespace {
volatile sig_atomic_t reader_went_away;

/// Counted in the run's counters; the launcher says it once at the end.
void note_write_error(int error) { count_failed_write(error); }

ssize_t write_whole(int fd, line_pieces line) {
  ssize_t written;
  do written = writev(fd, line.pieces, line.count);
  while (written < 0 && errno == EINTR);
  return written;
}

/// The signal mask as the kernel keeps it: a report runs on any stack, and
/// the C library's sigset_t is 128 bytes. The caller has made sure that
/// system calls are open.
using kernel_mask = unsigned long;
constexpr kernel_mask pipe_only = 1UL << (SIGPIPE - 1);

long set_mask(int how, const kernel_mask* mask, kernel_mask* before) {
  return kernel::call(SYS_rt_sigprocmask, how, mask, before, sizeof(kernel_mask));
}
}  // namespace

void write_line(int fd, line_pieces line) {
  kernel_mask before = 0, pending = 0;
  set_mask(SIG_BLOCK, &pipe_only, &before);
  kernel::call(SYS_rt_sigpending, &pending, sizeof pending);
  const bool already_pending = (pending & pipe_only) != 0;
  const ssize_t written = write_whole(fd, line);
  if (written < 0 && errno == EPIPE) {
    reader_went_away = 1;
    count_lost_report(run_protocol::lost_reader_gone);
    const struct timespec now = {0, 0};
    if (!already_pending) kernel::call(SYS_rt_sigtimedwait, &pipe_only, nullptr, &now, sizeof pipe_only);
  } else if (written < 0) {
    note_write_error(errno);
  }
  set_mask(SIG_SETMASK, &before, nullptr);
}

bool reader_gone() { return reader_went_away; }

void append_line(const char* path, int flags, mode_t mode, line_pieces line) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | flags, mode);
  if (fd < 0) return note_write_error(errno);
  // A file raises no SIGPIPE.
  if (write_whole(fd, line) < 0) note_write_error(errno);
  close(fd);
}

void write_to_fifo(const char* path, line_pieces line) {
  // No reader: ENXIO at once, never a wait in the program.
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return note_write_error(errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  write_line(fd, line);
  close(fd);
}
