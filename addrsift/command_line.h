#pragma once
#include "run_end.h"
#include "scan_run.h"

/// Reads the command line into run: pre-scan (-h, -c), options, prompts,
/// leftover arguments, then search root, run name and single-file mode.
/// False where the command line ends the run (-h, -c, a usage error).
bool read_command_line(scan_run& run, int argc, char** argv, run_end* end);

/// Derives the search root, the run name and single-file mode from the target.
bool choose_search_root(scan_run& run, run_end* end);
