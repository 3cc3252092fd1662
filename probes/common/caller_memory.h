#pragma once
// Reading what the caller points at without trusting the pointer: a probe
// that met a bad pointer must not crash where the bare call returns EFAULT.
#include <stddef.h>

namespace probes {
/// Copies n bytes of the caller's memory; false when any of them cannot be
/// read. errno is left as it was.
bool copy_from_caller(void* to, const void* from, size_t n);

/// Copies a string of at most size - 1 characters and its end; false when
/// it cannot be read or is longer.
bool copy_string_from_caller(char* to, const char* from, size_t size);

/// The same for an object of the caller's, copied whole.
template <typename T>
bool copy_from_caller(T& to, const T* from) {
  return from && copy_from_caller(&to, from, sizeof to);
}
}  // namespace probes
