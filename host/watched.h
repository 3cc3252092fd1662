#pragma once
// The functions the host binds the plug-in libraries in front of.

struct watched_function {
  const char* name;     // as the process exports it
  const char* library;  // the library name of its binding entry
};

/// A binding entry: stores the real function, returns what stands in front.
using binding_entry = void* (*)(void* real, int flag);

/// The functions of the probes library, by the library each belongs to,
/// and their binding entries, linked into the audit object.
extern const watched_function probed_functions[];
extern const binding_entry probe_entries[];
extern const int probed_function_count;

/// The functions of the trace-probe library that callecho traces, and
/// callecho's binding entries where the audit object is built with it
/// (null where it is not).
extern const watched_function traced_functions[];
extern const int traced_function_count;
extern const binding_entry trace_entries[];

/// The number of lines of the list, which bounds the host's tables.
constexpr int watched_function_lines = 0
#define PROBED(library, name) +1
#define TRACED(library, name, type) +1
#include "watched_functions.def"
#undef PROBED
#undef TRACED
    ;
