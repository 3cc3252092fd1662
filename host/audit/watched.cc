/*
 * Declares the binding entry of each PROBED line and tables them, expanding one list twice so that
 * the order stays the same.
 */
#include "watched.h"

#define PROBED(library, name) extern "C" void* __abi_##library##_##name(void*, int);
#define TRACED(library, name, type)
#include "watched_functions.def"
#undef PROBED
#undef TRACED
const binding_entry probe_entries[] = {
#define PROBED(library, name) __abi_##library##_##name,
#define TRACED(library, name, type)
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};
static_assert(sizeof probe_entries / sizeof probe_entries[0] == 72);
