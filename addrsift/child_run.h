#pragma once
// Runs a program without a shell: its arguments are never interpreted, its
// standard input comes from a file descriptor, its standard output is
// collected, its diagnostics go nowhere. It may run within limits, and it
// never outlives the process that started it.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "child_start.h"

struct child_result {
  std::string out;
  int raw_status = 0;       // as waitpid gives it
  bool output_cut = false;  // it wrote more than its output bound, and was killed
  bool timed_out = false;   // it ran past its wall time, and was killed
  double cpu_seconds = 0;   // of the child and the processes it waited for
  // Its peak, or 0 when that lies under this process's own: a child shares
  // this memory until it execs, and the kernel counts it as the child's.
  unsigned long long max_rss_bytes = 0;
  std::string err_tail;  // the end of what it wrote on its standard error
};

/// Runs argv[0] (looked up on PATH) with text as its standard input.
/// False, with err set, when it could not be started or read.
bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err,
               const child_limits& limits = {});

/// A memory file holding text, positioned at its start; -1 with err set.
int memory_file(std::string_view text, std::string* err);
