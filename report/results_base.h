#pragma once
// What addrsift left in a results base, read and never changed: the search
// root, the hits of both results files by file, the skip list and the
// pattern copies the scan used.
#include <functional>
#include <string>
#include <vector>

#include "results_format.h"

using results_format::level;

struct hit {
  level where;
  std::string path;  // as the results file names it
  long line = 0;
  std::string preprocessed;  // the text the scan matched
};

struct results_base {
  std::string dir;
  std::string search_root;
  std::vector<std::string> primary_patterns, secondary_patterns;
  std::vector<std::string> skipped;
  /// Why the scan is not complete (a results file ends inside a block, or
  /// the last-file record is short of the end of the file list); empty when
  /// it is.
  std::string incomplete;
};

/// Reads the base's preamble, pattern copies and skip list; false with a
/// message in err when a piece is missing or unreadable.
bool open_results_base(const std::string& dir, results_base& base, std::string* err);

/// Calls each for every hit of one results file, file by file in the order
/// of the file; false with a message in err when the file cannot be read.
bool for_each_hit(const results_base& base, level which, const std::function<void(const hit&)>& each, std::string* err);
