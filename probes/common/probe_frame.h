#pragma once
// What every probe shares: its binding record and entry, the report, and the
// hand-over to the real function with the caller's errno left as it was.
#include <errno.h>
#include <libintl.h>

#include "abi_host.h"

namespace probes {
/// Keeps the caller's errno across what may change it: the message lookup,
/// the host's printer and path resolution. A probe then hands on the errno
/// it was called with, and a silent probe touches errno not at all.
class errno_keeper {
 public:
  errno_keeper() : location_(&errno), saved_(*location_) {}
  ~errno_keeper() { *location_ = saved_; }
  errno_keeper(const errno_keeper&) = delete;
  errno_keeper& operator=(const errno_keeper&) = delete;

 private:
  int* location_;
  int saved_;
};

/// One report line: the literal through the message catalogue, then the host's printer.
template <typename... Values>
[[gnu::cold, gnu::noinline]] void report(const char* literal, Values... values) {
  errno_keeper keeper;
  probe_fprintf(__abi_outfile, gettext(literal), values...);
}

/// The real function of a record, typed like the probe that stands for it.
template <typename Fn>
inline Fn real(const abisym_t& sym) {
  return reinterpret_cast<Fn>(sym.a_real);
}
}  // namespace probes

/// The exported binding entry of lib's fn: stores the real function and the
/// flag in the record, and hands the probe to the host.
#define ABI_ENTRY(lib, fn)                                             \
  extern "C" void* __abi_##lib##_##fn(void* real_function, int flag) { \
    __abi_##lib##_##fn##_sym.a_real = real_function;                   \
    __abi_##lib##_##fn##_sym.a_vflag = flag;                           \
    return reinterpret_cast<void*>(&lib##_##fn);                       \
  }

/// A probe with fixed parameters: its record, the probe itself (checks, then
/// the hand-over), and its entry.
#define ABI_PROBE(lib, fn, ret, params, args, checks)                          \
  static abisym_t __abi_##lib##_##fn##_sym;                                    \
  static ret lib##_##fn params {                                               \
    checks;                                                                    \
    return probes::real<decltype(&lib##_##fn)>(__abi_##lib##_##fn##_sym) args; \
  }                                                                            \
  ABI_ENTRY(lib, fn)
