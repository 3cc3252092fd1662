#pragma once
// What the launcher tells every process of a run, and what those processes
// leave for it: the environment variables it sets before the program
// starts, the files of the run directory, and the call-site line of -w.
// The launcher writes these, the audit library (and the probes, for the
// profile) read them; both sides spell them only here.
#include <string.h>

namespace run_protocol {
// Environment variables, set by the launcher for the program and its children.
constexpr char profile_variable[] = "ABIHOST_PROFILE";      // "linux" or "reference"
constexpr char trace_variable[] = "ABIHOST_TRACE";          // flag: -T
constexpr char verbose_variable[] = "ABIHOST_VFLAG";        // flag: -v
constexpr char string_size_variable[] = "ABIHOST_STRPSZ";   // -s SIZE
constexpr char who_variable[] = "ABIHOST_WHO";              // flag: -p
constexpr char count_variable[] = "ABIHOST_COUNT";          // flag: -c
constexpr char where_variable[] = "ABIHOST_WHERE";          // flag: -w
constexpr char output_variable[] = "ABIHOST_OUTPUT";        // -o FILE, opened per line
constexpr char output_fd_variable[] = "ABIHOST_OUTPUT_FD";  // -o FIFO, "FD:DEV:INO"
constexpr char stderr_variable[] = "ABIHOST_STDERR";        // standard error at the start, "DEV:INO"
constexpr char run_dir_variable[] = "ABIHOST_RUN_DIR";      // the run directory
constexpr char relay_variable[] = "ABIHOST_RELAY";          // -w: the relay fifo's path
// The prohibited rows that pass through a symbolic link here, ':'-separated
// ("/dev/fd:/sbin"); absent, each process finds them itself.
constexpr char linked_rows_variable[] = "ABIHOST_LINKED_ROWS";

/// A flag's value in the environment.
constexpr const char* flag_value(bool on) { return on ? "1" : "0"; }
/// Whether a flag variable's value (or null) is set.
inline bool flag_set(const char* value) { return value && !strcmp(value, "1"); }

// The run directory: a private directory under TMPDIR (or /tmp) named from
// this template, holding these files for the length of the run.
constexpr char run_dir_template[] = "abihost.XXXXXX";
constexpr char write_error_file[] = "write-error";  // why a write failed, left once
constexpr char count_list_file[] = "lines";         // -c: every report line of the run
constexpr char relay_fifo_file[] = "relay";         // -w: lines on their way to the launcher

// -w: the line under a report that names its call site. A process writes
// "    at OBJECT+0xOFFSET" (or "    at ADDRESS" when no object is known);
// the launcher turns it into "    at FUNCTION (FILE:LINE) in OBJECT+0xOFFSET".
constexpr char call_site_head[] = "    at ";
constexpr char call_site_offset[] = "+0x";
}  // namespace run_protocol
