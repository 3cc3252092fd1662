#pragma once
#include "scan_run.h"

/// Reads the command line into run: pre-scan (-h, -c), options, prompts,
/// leftover arguments, then search root, run name and single-file mode.
/// Ends the program where the command line says so.
void read_command_line(scan_run& run, int argc, char** argv);

/// Derives the search root, the run name and single-file mode from the target.
void choose_search_root(scan_run& run);
