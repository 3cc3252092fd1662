#pragma once
// Looks functions up in the application's libc's (or the run-time linker's)
// dynamic symbol table as it is mapped, through its GNU hash table: dlsym
// cannot be used on it from the audit namespace, which has no C library.
// A binding of another name to the address of a watched function is then
// known as that function (fcntl64 is fcntl, mmap64 is mmap).
#include <link.h>
#include <stdint.h>

/// The address of the default version of the function name, or 0.
uintptr_t function_address(const struct link_map* object, const char* name);

/// The address of the default version of the variable name, or 0.
uintptr_t variable_address(const struct link_map* object, const char* name);
