#pragma once
// The functions the host binds the plug-in libraries in front of.

/// A binding entry: stores the real function, returns what stands in front.
using binding_entry = void* (*)(void* real, int flag);

/// The binding entries of the probes library, linked into the audit object,
/// in the order of the PROBED lines of the list.
extern const binding_entry probe_entries[];

/// callecho's binding entries, in the order of the TRACED lines of the
/// list, where the audit object is built with it (null where it is not).
extern const binding_entry trace_entries[];

/// The number of lines of the list, which bounds the host's tables.
constexpr int watched_function_lines = 0
#define PROBED(library, name) +1
#define TRACED(library, name, type) +1
#include "watched_functions.def"
#undef PROBED
#undef TRACED
    ;
