#pragma once
// What the launcher told this process (see run_protocol.h), read once from
// the environment when the audit library starts, and who this process is.
// The texts are copies, kept together: a program may write over its
// environment's strings (to change its name in the process list).

struct run_settings {
  // The report target as the launcher described it; null when not set.
  const char* output_fifo;  // a fifo opened for each line
  const char* output;       // a file opened for each line
  const char* stderr_id;    // standard error at the start: "DEV:INO"
  const char* counters;     // the run's counters page, to open
  const char* relay_path;   // -c, -w: the launcher's fifo; "" when not set
  bool count;               // -c
  bool who;                 // -p
  bool where;               // -w
  bool ipv4;                // -4
  bool json;                // --json
  bool trace;               // -T
  int verbose;              // -v, the flag handed to the plug-ins' binding entries
  bool string_size_given;
  int string_size;  // -s
  // -p, -w and --json: the program's file and its name as the kernel keeps it for
  // the process list ("" otherwise).
  const char* program_path;
  const char* program_name;
};

/// Reads the environment and, for -p, -w and --json, the program's path.
void read_run_settings();
const run_settings& settings();
