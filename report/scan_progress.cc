/*
 * Finds the path saved in ipv6.last within ipv6.all_files in one pass, counting the listed files
 * and, up to that path, those not in base.skipped.
 */
#include "scan_progress.h"

#include <fstream>
#include <unordered_set>

scan_progress read_scan_progress(const results_base& base) {
  scan_progress progress;
  std::ifstream list(base.dir + "/results/ipv6.all_files", std::ios::binary);
  if (!list) return progress;
  progress.known = true;
  std::string last;
  if (std::ifstream last_file(base.dir + "/results/ipv6.last", std::ios::binary); last_file)
    std::getline(last_file, last);
  const std::unordered_set<std::string> skipped(base.skipped.begin(), base.skipped.end());
  // Files after the last one handled are counted as listed only.
  long scanned_so_far = 0;
  for (std::string path; std::getline(list, path);) {
    ++progress.listed;
    if (!skipped.contains(path)) ++scanned_so_far;
    if (!last.empty() && path == last) {
      progress.handled = progress.listed;
      progress.scanned = scanned_so_far;
    }
  }
  // An empty list counts as complete without a last path. In a longer list, a last path that is
  // not found leaves handled at 0 and complete false.
  progress.complete = progress.listed == 0 || (progress.handled == progress.listed && !last.empty());
  return progress;
}
