#include "line_writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
char error_marker[PATH_MAX];
volatile sig_atomic_t reader_went_away;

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

ssize_t write_whole(int fd, line_pieces line) {
  ssize_t written;
  do written = writev(fd, line.pieces, line.count);
  while (written < 0 && errno == EINTR);
  return written;
}

/// The signal mask as the kernel keeps it: a report runs on any stack, and
/// the C library's sigset_t is 128 bytes.
using kernel_mask = unsigned long;
constexpr kernel_mask pipe_only = 1UL << (SIGPIPE - 1);

long set_mask(int how, const kernel_mask* mask, kernel_mask* before) {
  return syscall(SYS_rt_sigprocmask, how, mask, before, sizeof(kernel_mask));
}
}  // namespace

void note_write_errors_in(const char* path) {
  if (strlen(path) < sizeof error_marker) strcpy(error_marker, path);
}

void write_line(int fd, line_pieces line) {
  kernel_mask before = 0, pending = 0;
  set_mask(SIG_BLOCK, &pipe_only, &before);
  syscall(SYS_rt_sigpending, &pending, sizeof pending);
  const bool already_pending = (pending & pipe_only) != 0;
  const ssize_t written = write_whole(fd, line);
  if (written < 0 && errno == EPIPE) {
    reader_went_away = 1;
    const struct timespec now = {0, 0};
    if (!already_pending) syscall(SYS_rt_sigtimedwait, &pipe_only, nullptr, &now, sizeof pipe_only);
  } else if (written < 0 && errno != EAGAIN) {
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
