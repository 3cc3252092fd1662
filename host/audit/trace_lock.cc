/*
 * Gathers a trace line in one static buffer under a futex lock. abilock blocks signals, takes the
 * lock and starts the line, the stream functions append to it whatever stream they are given, and
 * abiunlock emits it. The buffer, its length and the cut flag are shared by the threads and
 * guarded only by that lock, so appending belongs between those two calls. The fork handlers take
 * the same lock, in the same order, when tracing is on.
 */
#include "trace_lock.h"

#include <linux/futex.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "abi_host.h"
#include "line_format.h"
#include "line_routing.h"
#include "lost_reports.h"
#include "placement.h"
#include "runtime/kernel.h"
#include "trace_start.h"

namespace {
// 0 free, 1 held, 2 held with a thread waiting.
int trace_lock;
bool tracing;
AFTER_STARTUP_STATE char trace_line[line_limit + 1];
size_t trace_length;
bool trace_cut;

// The signal mask as the kernel keeps it; the C library's two internal
// signals (thread cancellation and set*id) stay open, as its
// pthread_sigmask leaves them.
using kernel_mask = unsigned long;
constexpr kernel_mask every_signal = ~((1UL << (32 - 1)) | (1UL << (33 - 1)));
// Per thread, because it is filled before the lock is taken: several threads may be waiting, each
// with its own mask to restore.
__thread kernel_mask mask_outside_trace;

void futex(int operation, int value) { kernel::call(SYS_futex, &trace_lock, operation, value, nullptr); }

void lock() {
  int seen = 0;
  if (__atomic_compare_exchange_n(&trace_lock, &seen, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
  // A thread that has waited takes the lock as 2, not 1, since others may still sleep; unlock
  // wakes one only when it finds 2.
  if (seen != 2) seen = __atomic_exchange_n(&trace_lock, 2, __ATOMIC_ACQUIRE);
  while (seen != 0) {
    futex(FUTEX_WAIT_PRIVATE, 2);
    seen = __atomic_exchange_n(&trace_lock, 2, __ATOMIC_ACQUIRE);
  }
}

void unlock() {
  if (__atomic_exchange_n(&trace_lock, 0, __ATOMIC_RELEASE) == 2) futex(FUTEX_WAKE_PRIVATE, 1);
}

void block_all_signals() {
  kernel::call(SYS_rt_sigprocmask, SIG_BLOCK, &every_signal, &mask_outside_trace, sizeof(kernel_mask));
}

void restore_signals() {
  kernel::call(SYS_rt_sigprocmask, SIG_SETMASK, &mask_outside_trace, nullptr, sizeof(kernel_mask));
}

/// Text for the line being traced; what does not fit is cut.
void collect(const char* data, size_t size) {
  const size_t room = line_limit - trace_length;
  const size_t taken = size < room ? size : room;
  memcpy(trace_line + trace_length, data, taken);
  trace_length += taken;
  if (taken < size) trace_cut = true;
}
}  // namespace

void use_trace_lock(bool wanted) { tracing = wanted; }

void trace_lock_before_fork() {
  note_fork_coming();
  if (!tracing) return;
  block_all_signals();
  lock();
}

void trace_lock_after_fork_in_parent() {
  if (!tracing) return;
  unlock();
  restore_signals();
}

void trace_lock_after_fork_in_child() {
  note_new_process();
  if (!tracing) return;
  // Only the forking thread exists in the child, so there is no waiter to wake and a plain store
  // is enough.
  trace_lock = 0;
  restore_signals();
}

extern "C" {
// The stream the plug-ins write to; its writes gather in the trace line.
FILE* __abi_outfile = reinterpret_cast<FILE*>(trace_line);

int fprintf(FILE*, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const size_t room = line_limit - trace_length;
  // The extra byte is for the terminator: trace_line is one longer than line_limit.
  const int n = format_line(trace_line + trace_length, room + 1, format, ap);
  va_end(ap);
  if (n < 0) {
    collect(format, strlen(format));
  } else if (static_cast<size_t>(n) > room) {
    // With room 10 and n 14, the buffer is full and the last 4 characters are lost.
    trace_length = line_limit;
    trace_cut = true;
  } else {
    trace_length += static_cast<size_t>(n);
  }
  return n;
}

int fputs(const char* text, FILE*) {
  collect(text, strlen(text));
  return 0;
}

int fputc(int c, FILE*) {
  const char ch = static_cast<char>(c);
  collect(&ch, 1);
  return static_cast<unsigned char>(ch);
}

int abilock(void*) {
  block_all_signals();
  lock();
  trace_length = 0;
  trace_cut = false;
  fprintf(__abi_outfile, "%d %s(", process_id(), current_trace_name());
  return 0;
}

int abiunlock(void*) {
  emit_line(trace_line, trace_cut ? mark_cut(trace_line) : trace_length);
  // Unlocking comes before the mask is restored, or a handler could run while this thread holds
  // the lock.
  unlock();
  restore_signals();
  return 0;
}
}
