#include "line_buffers.h"

#include <stdint.h>

#include "placement.h"
namespace {
constexpr size_t buffer_count = 64;
AFTER_STARTUP_STATE char buffers[buffer_count][line_buffer_size];
// Which thread holds each buffer (its thread pointer), 0 when free.
AFTER_STARTUP_STATE uintptr_t holders[buffer_count];
// Whether this process (or the one it was forked from) ever claimed one, so
// that a fork of a process that never reported writes nothing here.
bool claimed;

uintptr_t this_thread() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
}  // namespace

char* claim_line_buffer() {
  __atomic_store_n(&claimed, true, __ATOMIC_RELAXED);
  const uintptr_t me = this_thread();
  // Threads start looking at different buffers.
  const size_t first = (me >> 12) % buffer_count;
  for (size_t i = 0; i < buffer_count; ++i) {
    const size_t at = (first + i) % buffer_count;
    uintptr_t free = 0;
    if (__atomic_compare_exchange_n(&holders[at], &free, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
      return buffers[at];
  }
  return nullptr;
}

void release_line_buffer(char* buffer) {
  const size_t at = static_cast<size_t>(buffer - buffers[0]) / line_buffer_size;
  __atomic_store_n(&holders[at], uintptr_t{0}, __ATOMIC_RELEASE);
}

void release_line_buffers_of_other_threads() {
  // A report of this thread under way (a handler that forked) keeps its buffer.
  if (!__atomic_load_n(&claimed, __ATOMIC_RELAXED)) return;
  const uintptr_t me = this_thread();
  for (uintptr_t& holder : holders)
    if (__atomic_load_n(&holder, __ATOMIC_RELAXED) != me) __atomic_store_n(&holder, uintptr_t{0}, __ATOMIC_RELAXED);
}
