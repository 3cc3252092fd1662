#pragma once
// What the launcher told this process (see run_protocol.h), read once from
// the environment when the audit library starts, and who this process is.
#include <limits.h>

struct run_settings {
  // The report target as the launcher described it; null when not set.
  const char* output_fifo;  // a fifo opened for each line
  const char* output;       // a file opened for each line
  const char* stderr_id;  // standard error at the start: "DEV:INO"
  const char* counters;  // the run's counters page, to open
  char relay_path[PATH_MAX];  // -c, -w: the launcher's fifo
  bool count;  // -c
  bool who;    // -p
  bool where;  // -w
  bool trace;  // -T
  int verbose;  // -v, the flag handed to the plug-ins' binding entries
  bool string_size_given;
  int string_size;  // -s
  char program_path[PATH_MAX];
  char program_name[64];  // as the kernel keeps it for the process list
};

/// Reads the environment and the program's path.
void read_run_settings();
const run_settings& settings();
