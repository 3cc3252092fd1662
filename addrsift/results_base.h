#pragma once
// The results base: its directories and paths, the choice between a fresh
// start and a resume, and the preparation of a fresh start.
#include "scan_run.h"

/// Creates "config" and "results" under the base and composes the ten paths.
void set_up_results_base(scan_run& run);

/// True for a resume, false for a fresh start; may end the program when the
/// user declines to restart.
bool decide_resume(const scan_run& run);

/// Clears the old state, writes the configuration copies and the preambles.
void prepare_fresh_start(const scan_run& run);
