#pragma once
// The scan loop: each listed file's outcome from the chosen engine, written
// in file-list order by the results writer.
#include "file_list.h"
#include "run_end.h"
#include "scan_run.h"
#include "settings.h"

/// Scans every listed file with the engine and job_count jobs, then writes
/// the closing summary.
bool scan_files(scan_run& run, file_list list, scan_engine engine, int job_count, run_end* end);
