/*
 * Puts a thin wrapper in front of each traced interposer, so that code running beneath it can ask
 * which function is being traced. trace_wrapper stores the interposer and hands out the wrapper of
 * the same index; a call through that wrapper pushes the index on a per-thread stack, calls the
 * interposer and pops on the way out. current_trace_name reads the top of the stack.
 */
#include "trace_start.h"

#include <pthread.h>
#include <unistd.h>

#include <type_traits>

#include "tnf.h"
#include "watched.h"

namespace {
constexpr int max_depth = 16;
thread_local int depth;
thread_local int names[max_depth];

void* interposers[24];

// Being scoped, it lowers depth when an exception leaves the wrapper too. Past max_depth the index
// is not stored but depth still counts, so pushes and pops stay balanced: at depth 17 the name
// reads "?", and back at 16 names[15] is valid again.
struct noted_call {
  explicit noted_call(int index) {
    if (depth < max_depth) names[depth] = index;
    ++depth;
  }
  ~noted_call() { --depth; }
};

template <int Index, typename F>
struct wrapper;

template <int Index, typename R, typename... A>
struct wrapper<Index, R (*)(A...)> {
  static R call(A... args) {
    noted_call noted(Index);
    return reinterpret_cast<R (*)(A...)>(interposers[Index])(args...);
  }
};
// Since C++17 noexcept is part of a function's type, so such declarations would not match the
// specialisation above.
template <int Index, typename R, typename... A>
struct wrapper<Index, R (*)(A...) noexcept> : wrapper<Index, R (*)(A...)> {};

template <int Index, typename F>
void* wrapper_of() {
  return reinterpret_cast<void*>(&wrapper<Index, F>::call);
}

// In the order of traced_functions.
void* const wrappers[] = {
    wrapper_of<0, decltype(&__tnf_probe_alloc)>(),
    wrapper_of<1, decltype(&__tnf_probe_notify)>(),
    wrapper_of<2, decltype(&_resume_ret)>(),
    wrapper_of<3, decltype(&fork1)>(),
    wrapper_of<4, decltype(&fork)>(),
    wrapper_of<5, decltype(&pthread_create)>(),
    wrapper_of<6, void (*)(void*)>(),
    wrapper_of<7, decltype(&thr_create)>(),
    wrapper_of<8, decltype(&thr_exit)>(),
    wrapper_of<9, decltype(&tnf_allocate)>(),
    wrapper_of<10, decltype(&tnf_probe_debug)>(),
    wrapper_of<11, decltype(&tnf_probe_get_arg_indexed)>(),
    wrapper_of<12, decltype(&tnf_probe_get_chars)>(),
    wrapper_of<13, decltype(&tnf_probe_get_num_args)>(),
    wrapper_of<14, decltype(&tnf_probe_get_type_indexed)>(),
    wrapper_of<15, decltype(&tnf_probe_get_value)>(),
    wrapper_of<16, decltype(&tnf_process_disable)>(),
    wrapper_of<17, decltype(&tnf_process_enable)>(),
    wrapper_of<18, decltype(&tnf_thread_disable)>(),
    wrapper_of<19, decltype(&tnf_thread_enable)>(),
    wrapper_of<20, decltype(&tnf_trace_alloc)>(),
    wrapper_of<21, decltype(&tnf_trace_commit)>(),
    wrapper_of<22, decltype(&tnf_trace_end)>(),
    wrapper_of<23, decltype(&tnf_trace_rollback)>(),
};
static_assert(sizeof wrappers / sizeof wrappers[0] == 24);
}  // namespace

void* trace_wrapper(int index, void* interposer) {
  // Stored before the wrapper is handed out, because the wrapper calls through this slot without
  // testing it.
  interposers[index] = interposer;
  return wrappers[index];
}

const char* current_trace_name() {
  if (depth <= 0 || depth > max_depth) return "?";
  return traced_functions[names[depth - 1]].name;
}
