#include "trace_start.h"

#include <pthread.h>
#include <unistd.h>

#include <iterator>
#include <string_view>
#include <type_traits>

#include "placement.h"
#include "tnf.h"
#include "watched.h"

namespace {
constexpr int max_depth = 16;
thread_local int depth;
thread_local int names[max_depth];

constexpr const char* traced_names[] = {
#define PROBED(library, name)
#define TRACED(library, name, type) #name,
#include "watched_functions.def"
#undef TRACED
};

/// The place of a name among the traced functions, found while compiling.
constexpr int traced_index(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(traced_names)); ++i)
    if (traced_names[i] == name) return i;
  return -1;
}

AFTER_STARTUP_STATE void* interposers[std::size(traced_names)];

struct noted_call {
  explicit noted_call(int index) {
    if (depth < max_depth) names[depth] = index;
    ++depth;
  }
  ~noted_call() { --depth; }
};

template <int Index, typename R, typename... A>
R wrapper(A... args) {
  noted_call noted(Index);
  return reinterpret_cast<R (*)(A...)>(interposers[Index])(args...);
}

/// The wrapper with the parameters of a function pointer type.
template <int Index, typename R, typename... A>
constexpr auto wrapper_for(R (*)(A...)) {
  return &wrapper<Index, R, A...>;
}
template <int Index, typename R, typename... A>
constexpr auto wrapper_for(R (*)(A...) noexcept) {
  return &wrapper<Index, R, A...>;
}

// In the order of the traced functions; written by the static linker, so that
// loading the object runs no code for it.
void* const wrappers[] = {
#define TRACED(library, name, type) \
  reinterpret_cast<void*>(wrapper_for<traced_index(#name)>(static_cast<type>(nullptr))),
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};
static_assert(sizeof wrappers / sizeof wrappers[0] == 24);
}  // namespace

void* trace_wrapper(int index, void* interposer) {
  interposers[index] = interposer;
  return wrappers[index];
}

const char* current_trace_name() {
  if (depth <= 0 || depth > max_depth) return "?";
  return traced_names[names[depth - 1]];
}
