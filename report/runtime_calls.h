#pragma once
// What a program did at run time, as `abihost -4 --json` wrote it, laid over
// a scan: a hit whose file and line a report's call site names ran, so
// many times; a report whose sites name no hit line (a library, a line the
// patterns miss) is listed on its own. A build's paths differ from a
// checkout's, so a site's file is the listed file with the longest common
// path suffix, and no file when two share the longest.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "results_base.h"

/// A report at run time that no hit stands for.
struct runtime_unmatched {
  std::string call, text;  // text: the report's line, which names the call; may be empty
  std::string where;  // its first site: function (file:line) in object+offset
  long calls = 0;
};

class runtime_calls {
 public:
  /// Reads one file of reports, one JSON object a line; false with the
  /// reason (the file and line) when it cannot be read or a line is no report.
  bool read(const std::string& path, std::string* err);

  /// Ties each report's sites to the files of the base's list.
  void place(const results_base& base);

  /// How many times the line ran; 0 when it did not.
  long calls_at(const std::string& path, long line);

  /// The reports none of whose sites was a hit line asked about.
  std::vector<runtime_unmatched> unmatched() const;

 private:
  struct site {
    std::string file;
    long line = 0;
  };
  struct row {
    runtime_unmatched shown;
    std::vector<site> sites;
    std::vector<std::pair<std::string, long>> placed;  // the sites in the base's files
  };
  std::map<std::string, row> rows_;                        // by call, text and sites
  std::map<std::pair<std::string, long>, long> calls_at_;  // by listed path and line
  std::set<std::pair<std::string, long>> asked_;           // hit lines looked up
};
