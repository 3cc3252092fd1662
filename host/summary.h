#pragma once
// abihost -c: every process of the run appends its report lines to one list
// in the run directory; when the run is over, the launcher counts them.
#include <string>

/// The table of distinct lines, most frequent first, and the total, written
/// to the report target; the list is removed.
void print_summary(const std::string& run_dir);
