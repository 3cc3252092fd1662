#pragma once
// abihost -c: the launcher counts the report lines that the processes of
// the run send it, in memory, one row per distinct report (with its call
// site under -w), and prints the table when the program has ended.
#include <map>
#include <string>

class report_counts {
 public:
  /// json: the lines are --json objects, and so are the table's rows.
  explicit report_counts(bool json) : json_(json) {}
  /// Takes one line as it came: a report, or the call site under the last one.
  void add(const std::string& line);
  /// The table, most frequent first, and the total, written to the report
  /// target; still_running processes of the run are said not to be counted.
  /// Under --json the rows are objects with their counts, and the word on
  /// processes still running goes to standard error.
  void print(int still_running);

 private:
  void count_waiting();
  std::map<std::string, long> counts_;
  std::string waiting_;  // a report, until its call site has had the chance to follow
  bool json_;
};
