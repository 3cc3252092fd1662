#pragma once
// The host writes the start of a trace line (process id, function name and
// the opening parenthesis) when an interposer takes the lock. To know the
// function, it binds a small wrapper in front of each interposer that notes
// the function on a per-thread stack for the length of the call.

/// The wrapper for traced function index, calling interposer.
void* trace_wrapper(int index, void* interposer);

/// The name of the innermost traced call of this thread.
const char* current_trace_name();
