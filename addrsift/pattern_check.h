#pragma once
// A pattern egrep rejects makes every search of the scan fail, and the scan
// would list nothing without a word: patterns are checked, by egrep itself,
// before anything is written.
#include <string>

#include "scan_run.h"

/// Ends the run with status 2 when the file cannot be read or holds a
/// pattern egrep rejects, naming the file, the line and egrep's reason.
void check_pattern_file(const std::string& path);

/// Checks the pattern files given on the command line.
void check_given_patterns(const scan_run& run);

/// Checks the five configuration copies a resumed scan will search with.
void check_pattern_copies(const scan_run& run);
