/*
 * Writes report lines from inside the watched program and counts failures instead of passing them
 * on. write_line() copes with a pipe whose reader has gone, append_line() opens its file anew for
 * each line, and write_to_fifo() opens a fifo and leaves the rest to write_line().
 */
#include "line_writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "lost_reports.h"

namespace {
volatile sig_atomic_t reader_went_away;

/// Counted in the run's counters; the launcher says it once at the end.
void note_write_error(int error) { count_failed_write(error); }

/// One write into a file, which raises no SIGPIPE.
void write_to_file(int fd, const char* data, size_t size) {
  ssize_t written;
  do written = write(fd, data, size);
  while (written < 0 && errno == EINTR);
  if (written < 0) note_write_error(errno);
}
}  // namespace

void write_line(int fd, const char* data, size_t size) {
  sigset_t pipe_only, before, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  // Blocked in this thread, a SIGPIPE raised by the write stays pending instead of ending the
  // program or running its handler.
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE);
  ssize_t written;
  do written = write(fd, data, size);
  while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE) {
    reader_went_away = 1;
    count_lost_report(run_protocol::lost_reader_gone);
    const struct timespec now = {0, 0};
    // Takes back the write's own signal without waiting, before the old mask would let it through.
    // One that was pending earlier is the program's and stays.
    if (!already_pending) sigtimedwait(&pipe_only, nullptr, &now);
  } else if (written < 0) {
    note_write_error(errno);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool reader_gone() { return reader_went_away; }

void append_line(const char* path, int flags, mode_t mode, const char* data, size_t size) {
  // O_APPEND puts each write at the file's current end, so processes sharing the file do not
  // overwrite each other's lines.
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | flags, mode);
  if (fd < 0) return note_write_error(errno);
  write_to_file(fd, data, size);
  close(fd);
}

void write_to_fifo(const char* path, const char* data, size_t size) {
  // No reader: ENXIO at once, never a wait in the program.
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return note_write_error(errno);
  // Only the open was to be non-blocking: left set, a full fifo would fail the write with EAGAIN.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  write_line(fd, data, size);
  close(fd);
}
