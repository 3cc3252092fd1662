#include "pattern_check.h"

#include <cerrno>
#include <cstring>

#include "read_line.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"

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

[[noreturn]] void invalid(const std::string& path, const std::string& where, const std::string& reason) {
  throw run_end{2, message("\nInvalid pattern in %s%s: %s.  Terminating...\n", path.c_str(), where.c_str(),
                           reason.c_str())};
}
}  // namespace

void check_pattern_file(const std::string& path) {
  std::string text;
  if (!read_whole_file(path, text))
    throw run_end{2, message("\nCannot read %s: %s.  Terminating...\n", path.c_str(), strerror(errno))};
  const egrep_answer whole = ask_egrep("-f " + shell::quote(path));
  if (whole.status == 0 || whole.status == 1) return;
  if (whole.status != 2) {
    throw run_end{2, message("\nCannot check the patterns of %s: %s ended with status %d.  Terminating...\n",
                             path.c_str(), tools::egrep, whole.status)};
  }
  // egrep compiles each line on its own: the first line it rejects alone
  // is the one to name.
  int number = 0;
  for (size_t start = 0; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const egrep_answer one = ask_egrep("-e " + shell::quote(text.substr(start, end - start)));
    if (one.status == 2) invalid(path, ", line " + std::to_string(number + 1), one.last_line);
    start = end + 1;
  }
  invalid(path, "", whole.last_line);
}

void check_given_patterns(const scan_run& run) {
  for (int set = 0; set < pattern_set_count; ++set)
    if (run.pattern_given[set]) check_pattern_file(run.pattern_file[set]);
}

void check_pattern_copies(const scan_run& run) {
  for (const std::string& copy : run.config_copy) check_pattern_file(copy);
}
