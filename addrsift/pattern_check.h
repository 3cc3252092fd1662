#pragma once
// A pattern egrep rejects makes every search of the scan fail, and the scan
// would list nothing without a word: patterns are checked, by egrep itself,
// before anything is written.
#include <string>

#include "run_end.h"
#include "scan_run.h"

/// False, ending the run with status 2, when the file cannot be read or holds a
/// pattern egrep rejects, naming the file, the line and egrep's reason.
bool check_pattern_file(const std::string& path, run_end* end);

/// Checks the pattern files given on the command line.
bool check_given_patterns(const scan_run& run, run_end* end);

/// Checks the five configuration copies a resumed scan will search with.
bool check_pattern_copies(const scan_run& run, run_end* end);
