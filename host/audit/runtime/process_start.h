#pragma once
// What the kernel handed the process at its start (its environment and
// auxiliary vector), read from the initial stack, which the run-time
// linker's __libc_stack_end points at. The audit object has no C library
// to ask, and reaches the linker's symbols only through its link map.
// getenv, getauxval and sysconf (_SC_PAGESIZE) answer from it.
#include <link.h>

/// Finds the initial stack from the program's link map, on the linker's
/// first call of the audit object; false when no object on the chain
/// names it.
bool find_process_start(const struct link_map* program);
