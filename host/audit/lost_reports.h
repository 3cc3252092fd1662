#pragma once
// The process's side of the run's counters (run_protocol.h): reports that
// could not be written, and the processes of the run.
#include "run_protocol.h"

/// Maps the launcher's counters page; without it nothing is counted. The
/// processes of the run are noted only for -c, which counts those still
/// running at the end.
void map_run_counters(const char* path, bool note_processes);

/// Counts one report lost for the reason; error is the failed write's errno.
void count_lost_report(run_protocol::lost_reason reason, int error = 0);

/// Counts a report lost to a failed system call, by its errno.
void count_failed_write(int error);

/// Notes a process of the run, so that the launcher can tell whether it
/// outlived the program.
void note_run_process(int pid);

/// Around a fork: the child is noted before the launcher can miss it.
void note_fork_coming();
void note_forked_process(int pid);
