#pragma once
// The results base: its directories and paths, the choice between a fresh
// start and a resume, and the preparation of a fresh start.
#include "run_end.h"
#include "scan_run.h"

/// Creates "config" and "results" under the base, composes the ten paths
/// and locks the base for this run.
bool set_up_results_base(scan_run& run, run_end* end);

/// Sets resume: true for a resume, false for a fresh start; unasked when
/// -R found a base stopped before its file list was complete, which starts
/// afresh without a question. False when the run ends here (another tree's
/// base, a declined restart).
bool decide_resume(const scan_run& run, bool* resume, bool* unasked, run_end* end);

/// Clears the old state, writes the configuration copies, the preambles
/// and the record of no file yet; asks before overwriting unless unasked.
bool prepare_fresh_start(const scan_run& run, bool unasked, run_end* end);
