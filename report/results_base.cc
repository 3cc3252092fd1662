#include "results_base.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {
const std::string stars(28, '*');
const char* const file_names[] = {"results/ipv6.primary.results", "results/ipv6.secondary.results"};

bool read_lines(const std::string& path, std::vector<std::string>& lines, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}

std::string results_path(const results_base& base, level which) {
  return base.dir + "/" + file_names[which == level::primary ? 0 : 1];
}
}  // namespace

bool open_results_base(const std::string& dir, results_base& base, std::string& why) {
  base.dir = dir;
  std::ifstream primary(results_path(base, level::primary), std::ios::binary);
  std::string head, root;
  if (!primary || !std::getline(primary, head) || !std::getline(primary, root) ||
      head != "This file contains the results of searching through" || !root.starts_with("   ")) {
    why = "no results of a scan in " + dir + " (" + results_path(base, level::primary) + " is missing or not one)";
    return false;
  }
  base.search_root = root.substr(3);
  if (!std::ifstream(results_path(base, level::secondary), std::ios::binary)) {
    why = "cannot read " + results_path(base, level::secondary) + ": " + strerror(errno);
    return false;
  }
  return read_lines(dir + "/config/primary_strings", base.primary_patterns, why) &&
         read_lines(dir + "/config/secondary_strings", base.secondary_patterns, why) &&
         read_lines(dir + "/results/ipv6.skipped", base.skipped, why);
}

bool for_each_hit(const results_base& base, level which, const std::function<void(const hit&)>& each,
                  std::string& why) {
  const std::string path = results_path(base, which);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  hit current;
  current.where = which;
  bool in_block = false;
  // A header is a line of stars, the path, a line of stars; result lines
  // start with their number, so nothing else is taken for one.
  for (std::string line, name, closing; std::getline(in, line);) {
    if (line == stars) {
      if (std::getline(in, name) && std::getline(in, closing) && closing == stars) {
        current.path = name;
        in_block = true;
      }
      continue;
    }
    const size_t colon = line.find(':');
    if (!in_block || colon == std::string::npos || colon == 0) continue;
    char* end = nullptr;
    current.line = strtol(line.c_str(), &end, 10);
    if (end != line.c_str() + colon) continue;
    current.preprocessed = line.substr(colon + 1);
    each(current);
  }
  return true;
}
