#pragma once
// System calls made straight to the kernel: the audit object loads no C
// library of its own. A call gives its result, or the negated error number;
// errno is left alone.
#include <sys/syscall.h>

#include <type_traits>

namespace kernel {
inline long raw(long number, long a, long b, long c, long d, long e, long f) {
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  register long r9 __asm__("r9") = f;
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                   : "rcx", "r11", "memory");
  return result;
}

template <typename T>
long word(T value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<long>(value);
  else if constexpr (std::is_null_pointer_v<T>)
    return 0;
  else
    return static_cast<long>(value);
}

template <typename... A>
long call(long number, A... args) {
  static_assert(sizeof...(A) <= 6, "a system call takes at most six words");
  const long w[6] = {word(args)...};
  return raw(number, w[0], w[1], w[2], w[3], w[4], w[5]);
}

/// Whether a result is a negated error number.
inline bool failed(long result) { return result < 0 && result > -4096; }
}  // namespace kernel
