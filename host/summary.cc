/*
 * Turns the list of report lines gathered during a run into a table of distinct lines with their
 * counts. A line is held back until the next one shows whether it is a call site belonging to it;
 * then the pair, or the lone line, is counted under one key. Once everything is read the list is
 * unlinked, and the table goes to the report target in a single call.
 */
#include "summary.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "report_target.h"
#include "run_protocol.h"
#include "symbolizer.h"

void print_summary(const std::string& run_dir) {
  const std::string list = run_dir + "/" + run_protocol::count_list_file;
  // A report and the call site under it (-w) are counted together.
  std::map<std::string, long> counts;
  std::map<std::string, std::string> sites;  // named once each: sites repeat
  std::string report;                        // waiting for a call site to follow
  auto count_report = [&] {
    if (!report.empty()) ++counts[report];
    report.clear();
  };
  std::ifstream in(list, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const bool site_of_report = line.starts_with(run_protocol::call_site_head) && !report.empty();
    if (site_of_report) {
      auto site = sites.find(line);
      if (site == sites.end()) site = sites.emplace(line, symbolized(line)).first;
      report += "\n" + site->second;
    }
    // Runs for a site line too, so a report is closed by its first site; a second site in a row
    // finds report empty and starts an entry of its own.
    count_report();
    if (!site_of_report) report = line;
  }
  count_report();
  unlink(list.c_str());
  std::vector<std::pair<std::string, long>> rows(counts.begin(), counts.end());
  // The map yields its keys in order, and a stable sort keeps that order among equal counts.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  long total = 0;
  std::string table = "abihost: reports of the run, by count\n";
  char count[32];
  for (const auto& [line, n] : rows) {
    snprintf(count, sizeof count, "%10ld  ", n);
    table += count + line + "\n";
    total += n;
  }
  snprintf(count, sizeof count, "%10ld  ", total);
  table += count + std::string("in all\n");
  write_to_report_target(table);
}
