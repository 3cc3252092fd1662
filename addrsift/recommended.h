#pragma once
// -S, the recommended configuration: the installed sharp pattern set with
// its C-and-C++-only skip lists, definitions searched as text, and dead
// code and the words of literals left unsearched. A base records it, so
// that a scan resumed without -S keeps it.
#include <string>

#include "run_end.h"
#include "scan_run.h"

/// Where a base records it.
std::string recommended_record(const scan_run& run);

/// For -S: the pattern files of the installed set, as if each were given;
/// false, ending the run, when the set is not installed.
bool choose_recommended(scan_run& run, run_end* end);

/// A run without -S or pattern options that may resume a base recording
/// -S takes it on.
void adopt_recorded_recommended(scan_run& run);
