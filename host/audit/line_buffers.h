#pragma once
// The buffers reports are formatted in: a line may be 4 KiB long, more than
// a small signal stack can spare, and the static TLS an audit library may
// use is smaller still. A report claims a buffer without waiting (a handler
// that interrupts a report claims another) and gives it back after its
// write.
#include <stddef.h>

#include "line_routing.h"

constexpr size_t line_buffer_size = line_limit + 1;

/// A free buffer of line_buffer_size bytes, or null when all are taken.
char* claim_line_buffer();
void release_line_buffer(char* buffer);

/// In a forked child, where only the forking thread lives on.
void release_line_buffers_of_other_threads();
