/*
 * Tallies report lines by their text and writes the tallies out as one table. A plain report is
 * held back until the next line shows whether it is that report's call site, so a row is a report
 * together with its site. JSON lines are keyed and counted at once and never wait. Printing has to
 * come after the last line, since it counts the report still held.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "json_lines.h"
#include "report_target.h"
#include "run_protocol.h"
#include "symbolizer.h"

void report_counts::count_waiting() {
  // Clearing keeps a report from being counted twice, and an empty string means none is held, so
  // repeated calls do no harm.
  if (!waiting_.empty()) ++counts_[waiting_];
  waiting_.clear();
}

void report_counts::add(const std::string& line) {
  if (json_) {
    ++counts_[json_count_key(line)];
    return;
  }
  // A process writes a report and its call site in one piece, so the site
  // follows its report here.
  if (line.starts_with(run_protocol::call_site_head) && !waiting_.empty()) {
    // The newline joins both into one key, so the same report from two sites makes two rows; print
    // splits the key there again.
    waiting_ += "\n" + line;
    count_waiting();
    return;
  }
  count_waiting();
  waiting_ = line;
}

void report_counts::print(int still_running) {
  count_waiting();
  std::vector<std::pair<std::string, long>> rows(counts_.begin(), counts_.end());
  // Rows with equal counts keep the map's key order, so the same counts print in the same order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string still;
  if (still_running > 0)
    still = "abihost: " + std::to_string(still_running) + (still_running == 1 ? " process" : " processes") +
            " of the run still running: reports made from now on are not counted\n";
  if (json_) {
    std::string table;
    for (const auto& [key, n] : rows) table += json_count_row(key, n);
    write_to_report_target(table);
    fputs(still.c_str(), stderr);
    return;
  }
  long total = 0;
  std::string table = "abihost: reports of the run, by count\n";
  char count[32];
  for (const auto& [line, n] : rows) {
    // Call sites are named once each, here: sites repeat.
    const size_t site = line.find('\n');
    const std::string shown =
        site == std::string::npos ? line : line.substr(0, site + 1) + symbolized(line.substr(site + 1));
    snprintf(count, sizeof count, "%10ld  ", n);
    table += count + shown + "\n";
    total += n;
  }
  snprintf(count, sizeof count, "%10ld  ", total);
  table += count + std::string("in all\n") + still;
  write_to_report_target(table);
}
