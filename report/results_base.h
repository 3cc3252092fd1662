#pragma once
// What addrsift left in a results base, read and never changed: the search
// root, the hits of both results files by file, the skip list, the pattern
// copies the scan used and how far the scan got.
#include <ctime>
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
  /// What -S learned of the project's IPv4 names; empty for another scan.
  std::vector<results_format::learned_entry> learned;
  /// The functions' own IPv4 names it learned.
  std::vector<results_format::local_entry> locals;
  /// Why the scan is not complete (a results file ends inside a block, or
  /// the last-file record is short of the end of the file list); empty when
  /// it is.
  std::string incomplete;
};

/// Reads the base's preamble, pattern copies and skip list; false with a
/// message in err when a piece is missing or unreadable.
bool open_results_base(const std::string& dir, results_base& base, std::string* err);

/// How far the scan got, from the file list, the last file handled and the
/// skip list as addrsift left them.
struct scan_progress {
  bool known = false;     // the file list could be read
  long listed = 0;        // files in the file list
  long handled = 0;       // files up to the last one handled, that one included
  long scanned = 0;       // of those, the files not skipped
  bool complete = false;  // the last file handled is the last of the list
};

scan_progress read_scan_progress(const results_base& base);

/// Calls each for every path of the file list; false when it cannot be read.
bool for_each_listed(const results_base& base, const std::function<void(const std::string&)>& each);

/// When the scan last wrote its results or its record of the last file;
/// 0 when none of them can be looked at.
time_t last_written(const results_base& base);

/// Calls each for every hit of one results file, file by file in the order
/// of the file; false with a message in err when the file cannot be read.
bool for_each_hit(const results_base& base, level which, const std::function<void(const hit&)>& each, std::string* err);
