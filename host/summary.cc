#include "summary.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "report_target.h"
#include "symbolizer.h"

void print_summary(const std::string& run_dir) {
  const std::string list = run_dir + "/lines";
  // A report and the call site under it (-w) are counted together.
  std::map<std::string, long> counts;
  std::map<std::string, std::string> sites;
  {
    std::ifstream in(list, std::ios::binary);
    std::string previous;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("    at ") && !previous.empty()) {
        auto site = sites.find(line);
        if (site == sites.end()) site = sites.emplace(line, symbolized(line)).first;
        --counts[previous];
        ++counts[previous + "\n" + site->second];
        previous.clear();
        continue;
      }
      ++counts[line];
      previous = line;
    }
  }
  std::erase_if(counts, [](const auto& entry) { return entry.second == 0; });
  unlink(list.c_str());
  std::vector<std::pair<std::string, long>> rows(counts.begin(), counts.end());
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
