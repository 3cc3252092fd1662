/*
 * Builds the tables of watched functions by including one list several times, with PROBED and
 * TRACED defined anew for each pass. Each pass uses one kind of row and drops the other, so
 * probed_functions and probe_entries come out in the same order and one index serves both.
 */
#include "watched.h"

const watched_function probed_functions[] = {
#define PROBED(library, name) {#name, #library},
#define TRACED(library, name, type)
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};
const int probed_function_count = sizeof probed_functions / sizeof probed_functions[0];

// This pass only declares the entries, so that the next can take their addresses.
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
// A PROBED row added to the list needs both counts raised.
static_assert(sizeof probe_entries / sizeof probe_entries[0] == 72);
static_assert(sizeof probed_functions / sizeof probed_functions[0] == 72);

const watched_function traced_functions[] = {
#define PROBED(library, name)
#define TRACED(library, name, type) {#name, #library},
#include "watched_functions.def"
#undef PROBED
#undef TRACED
};
const int traced_function_count = sizeof traced_functions / sizeof traced_functions[0];
static_assert(sizeof traced_functions / sizeof traced_functions[0] == 24);
