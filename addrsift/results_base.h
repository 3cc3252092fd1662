#pragma once
// The results base: its directories and paths, the choice between a fresh
// start and a resume, and the preparation of a fresh start.
#include "run_end.h"
#include "scan_run.h"

/// Creates "config" and "results" under the base, composes the ten paths
/// and locks the base for this run.
bool set_up_results_base(scan_run& run, run_end* end);

/// Sets resume: true for a resume, false for a fresh start. False when the
/// run ends here (another tree's base, a declined restart).
bool decide_resume(const scan_run& run, bool* resume, run_end* end);

/// Clears the old state, writes the configuration copies and the preambles.
bool prepare_fresh_start(const scan_run& run, run_end* end);
