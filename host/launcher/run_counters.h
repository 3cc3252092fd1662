#pragma once
// The launcher's side of the run's counters (run_protocol.h): a page in
// memory that every process of the run maps at its start, found through
// the launcher's descriptor for it.
#include <string>

#include "run_protocol.h"

/// Makes the page and puts where to find it in the environment; null when
/// it cannot be made (then nothing is counted).
run_protocol::run_counters* make_run_counters();

/// Says once, on standard error, each reason reports were lost for.
void say_lost_reports(const run_protocol::run_counters& counters, const std::string& target);

/// How many of the run's processes still run, not counting the launcher's child.
int processes_still_running(const run_protocol::run_counters& counters, int child);
