#pragma once
// The objects loaded into this process and the addresses each spans, kept
// from the run-time linker's la_objopen and la_objclose, so that a report
// can name the object of its call site without asking the linker: dladdr
// takes the linker's lock, which the interrupted code may hold.
#include <link.h>
#include <stddef.h>
#include <stdint.h>

/// Notes an object as the linker maps it (before its relocation).
void note_object_opened(struct link_map* map, Lmid_t namespace_id);
/// Forgets an object the linker is about to unmap.
void note_object_closed(struct link_map* map);

/// An object as a report names it: its path and the address it starts at.
struct object_at {
  const char* path;
  uintptr_t start;
};

/// The object that spans address, without lock, heap or system call;
/// false when none is known.
bool object_spanning(uintptr_t address, object_at& found);
