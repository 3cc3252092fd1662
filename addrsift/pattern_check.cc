#include "pattern_check.h"

#include <cerrno>
#include <cstring>

#include "read_line.h"
#include "run_end.h"
#include "shell.h"
#include "tools.h"
#include "whole_file.h"

namespace {
struct egrep_answer {
  int status;
  std::string last_line;  // of what egrep wrote, its name taken off
};

/// Runs egrep with the patterns over an empty text: status 2 when it
/// rejects them. Its messages are read, never shown as they are.
egrep_answer ask_egrep(const std::string& pattern_args) {
  shell::pipe_reader egrep(
      {"/bin/sh", "-c", std::string(tools::egrep) + " " + pattern_args + " /dev/null 2>&1 </dev/null"});
  egrep_answer answer{0, {}};
  for (std::string line; egrep.read_record(line, '\n');)
    if (!line.empty()) answer.last_line = line;
  answer.status = egrep.close();
  const size_t name_end = answer.last_line.find(": ");
  if (name_end != std::string::npos) answer.last_line.erase(0, name_end + 2);
  return answer;
}

bool invalid(const std::string& path, const std::string& where, const std::string& reason, run_end* end) {
  return end_run(
      end, 2, message("\nInvalid pattern in %s%s: %s.  Terminating...\n", path.c_str(), where.c_str(), reason.c_str()));
}
}  // namespace

bool check_pattern_file(const std::string& path, run_end* end) {
  std::string text;
  if (!read_whole_file(path, text))
    return end_run(end, 2, message("\nCannot read %s: %s.  Terminating...\n", path.c_str(), strerror(errno)));
  const egrep_answer whole = ask_egrep("-f " + shell::quote(path));
  if (whole.status == 0 || whole.status == 1) return true;
  if (whole.status != 2) {
    return end_run(end, 2,
                   message("\nCannot check the patterns of %s: %s ended with status %d.  Terminating...\n",
                           path.c_str(), tools::egrep, whole.status));
  }
  // egrep compiles each line on its own: the first line it rejects alone
  // is the one to name.
  int number = 0;
  for (size_t start = 0; start < text.size(); ++number) {
    size_t line_end = text.find('\n', start);
    if (line_end == std::string::npos) line_end = text.size();
    const egrep_answer one = ask_egrep("-e " + shell::quote(text.substr(start, line_end - start)));
    if (one.status == 2) return invalid(path, ", line " + std::to_string(number + 1), one.last_line, end);
    start = line_end + 1;
  }
  return invalid(path, "", whole.last_line, end);
}

bool check_given_patterns(const scan_run& run, run_end* end) {
  for (int set = 0; set < pattern_set_count; ++set)
    if (run.pattern_given[set] && !check_pattern_file(run.pattern_file[set], end)) return false;
  return true;
}

bool check_pattern_copies(const scan_run& run, run_end* end) {
  for (const std::string& copy : run.config_copy)
    if (!check_pattern_file(copy, end)) return false;
  return true;
}
