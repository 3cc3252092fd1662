#pragma once
// Reads the application's libc's dynamic symbol table as it is mapped, to
// learn the address of each watched function there. A binding of another
// name to the same address is then known as the same function (fcntl64 is
// fcntl, mmap64 is mmap).
#include <link.h>
#include <stdint.h>

/// Calls found(name, address) for every defined function of the object.
void for_each_function(const struct link_map* object, void (*found)(const char* name, uintptr_t address));
