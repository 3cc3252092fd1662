/*
 * Collects the text of one trace line at a time from a stdio stream into a shared buffer and emits
 * it whole. abilock starts a line and returns with the lock held and signals blocked; what is then
 * printed to the stream belongs to that line until abiunlock flushes, emits and releases. The fork
 * functions take the same lock around a fork, so that the child does not inherit a line in the
 * middle of being written.
 */
#include "trace_lock.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>

#include "abi_host.h"
#include "line_routing.h"
#include "lost_reports.h"
#include "trace_start.h"

namespace {
pthread_mutex_t trace_lock = PTHREAD_MUTEX_INITIALIZER;
char trace_line[line_limit + 1];
size_t trace_length;
bool trace_cut;
thread_local sigset_t mask_outside_trace;

// Reports all of size as written even when the line is full, since a short count is an error to
// stdio. With room for 10 bytes and 25 offered, 10 are kept and trace_cut is set.
ssize_t collect(void*, const char* data, size_t size) {
  const size_t room = line_limit - trace_length;
  const size_t taken = size < room ? size : room;
  memcpy(trace_line + trace_length, data, taken);
  trace_length += taken;
  if (taken < size) trace_cut = true;
  return static_cast<ssize_t>(size);
}

// Comes before the mutex is taken: a handler making a traced call on the thread that holds the
// lock would wait for itself.
void block_all_signals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask_outside_trace);
}

void restore_signals() { pthread_sigmask(SIG_SETMASK, &mask_outside_trace, nullptr); }
}  // namespace

void trace_lock_before_fork() {
  note_fork_coming();
  block_all_signals();
  pthread_mutex_lock(&trace_lock);
}

void trace_lock_after_fork_in_parent() {
  pthread_mutex_unlock(&trace_lock);
  restore_signals();
}

void trace_lock_after_fork_in_child() {
  pthread_mutex_init(&trace_lock, nullptr);
  note_new_process();
  restore_signals();
}

extern "C" {
FILE* __abi_outfile;

int abilock(void*) {
  block_all_signals();
  pthread_mutex_lock(&trace_lock);
  trace_length = 0;
  trace_cut = false;
  fprintf(__abi_outfile, "%d %s(", process_id(), current_trace_name());
  return 0;
}

int abiunlock(void*) {
  // The text may still sit in the stream's buffer; trace_length and trace_cut are final only after
  // this flush.
  fflush(__abi_outfile);
  emit_line(trace_line, trace_cut ? mark_cut(trace_line) : trace_length);
  pthread_mutex_unlock(&trace_lock);
  restore_signals();
  return 0;
}
}

void open_trace_stream() {
  cookie_io_functions_t io = {};
  io.write = collect;
  __abi_outfile = fopencookie(nullptr, "w", io);
  if (!__abi_outfile) return;
  static char stream_buffer[line_limit];
  setvbuf(__abi_outfile, stream_buffer, _IOFBF, sizeof stream_buffer);
  // The trace lock serialises every use of the stream.
  __fsetlocking(__abi_outfile, FSETLOCKING_BYCALLER);
}
