#pragma once
// The report target of this process: the one the launcher chose (a fifo or
// a file, opened for each line, or standard error as the run found it),
// never a descriptor that the program has closed or reused.
#include <stddef.h>

#include "line_writes.h"
#include "run_settings.h"

/// Takes the target the launcher described.
void choose_line_target(const run_settings& given);

/// Writes a finished line to the target, if it is still there.
void write_to_line_target(line_pieces line);
