#include "line_writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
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

/// One write into a file, which raises no SIGPIPE.
void write_to_file(int fd, const char* data, size_t size) {
  ssize_t written;
  do written = write(fd, data, size);
  while (written < 0 && errno == EINTR);
  if (written < 0) note_write_error(errno);
}
}  // namespace

void note_write_errors_in(const char* path) {
  if (strlen(path) < sizeof error_marker) strcpy(error_marker, path);
}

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
    reader_went_away = 1;
    const struct timespec now = {0, 0};
    if (!already_pending) sigtimedwait(&pipe_only, nullptr, &now);
  } else if (written < 0 && errno != EAGAIN) {
    note_write_error(errno);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool reader_gone() { return reader_went_away; }

void append_line(const char* path, int flags, mode_t mode, const char* data, size_t size) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | flags, mode);
  if (fd < 0) return note_write_error(errno);
  write_to_file(fd, data, size);
  close(fd);
}
