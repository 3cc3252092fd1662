#pragma once
// The scan loop: the per-file work of several files at once, their results
// written in file-list order, as a one-at-a-time run writes them.
#include "builtin_scan.h"
#include "file_list.h"
#include "run_end.h"
#include "scan_run.h"

/// Set by -v: every file scanned gets its header, hits or not.
extern int verbose;

/// How many files are worked on at once: ADDRSIFT_JOBS, or the number of
/// online processors. An invalid value ends the run with status 2.
bool scan_jobs(int* job_count, run_end* end);

/// Scans every listed file with job_count jobs (the commands) or with the
/// built-in engine, then writes the closing summary.
bool scan_files(scan_run& run, file_list list, int job_count, scan_engine engine, run_end* end);
