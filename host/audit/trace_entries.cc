// callecho's binding entries: the audit object for -T is linked with
// callecho.so.1, which the linker loads beside it; the one for runs
// without -T has none, and loads nothing for them.
#include "watched.h"

#ifdef ABIHOST_WITH_CALLECHO
#define PROBED(library, name)
#define TRACED(library, name, type) extern "C" void* __abi_##library##_##name(void*, int);
#include "watched_functions.def"
#undef PROBED
#undef TRACED

const binding_entry trace_entries[] = {
#define PROBED(library, name)
#define TRACED(library, name, type) __abi_##library##_##name,
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};
#else
const binding_entry trace_entries[] = {
#define PROBED(library, name)
#define TRACED(library, name, type) nullptr,
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};
#endif
static_assert(sizeof trace_entries / sizeof trace_entries[0] == 24);
