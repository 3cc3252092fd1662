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
constexpr char ipv4_variable[] = "ABIHOST_IPV4";            // flag: -4
constexpr char json_variable[] = "ABIHOST_JSON";            // flag: --json
constexpr char output_variable[] = "ABIHOST_OUTPUT";        // -o FILE, opened per line
constexpr char output_fifo_variable[] = "ABIHOST_OUTPUT_FIFO";  // -o FIFO, opened per line
constexpr char stderr_variable[] = "ABIHOST_STDERR";        // standard error at the start, "DEV:INO"
constexpr char run_dir_variable[] = "ABIHOST_RUN_DIR";      // the run directory
constexpr char relay_variable[] = "ABIHOST_RELAY";          // -c, -w: the relay fifo's path
constexpr char counters_variable[] = "ABIHOST_COUNTERS";    // the run's counters: "PATH DEV:INO"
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
constexpr char relay_fifo_file[] = "relay";  // -c, -w: lines on their way to the launcher

// The run's counters: one page that the launcher keeps in memory and every
// process of the run maps at its start, so that a report lost for want of a
// descriptor, a disk, a reader or a system call is still counted, with no
// system call at the moment it is lost.
enum lost_reason : int {
  lost_no_descriptor,  // no descriptor free to open the target
  lost_write_failed,   // the write failed: first_write_error says why
  lost_reader_gone,    // the target's reader went away
  lost_seccomp,        // the program's seccomp filter: no system call made
  lost_reason_count
};
struct run_counters {
  unsigned long lost[lost_reason_count];
  int first_write_error;
  // The processes of the run, so that the launcher can tell at the end
  // which still run; slots beyond the table are counted, not kept.
  unsigned int processes;
  int forks_in_flight;  // forked, not yet noted by the child
  int process_ids[958];
};
static_assert(sizeof(run_counters) <= 4096, "the counters fit one page");
constexpr unsigned long run_counters_size = 4096;

// -w: the line under a report that names its call site. A process writes
// "    at OBJECT+0xOFFSET" (or "    at ADDRESS" when no object is known);
// the launcher turns it into "    at FUNCTION (FILE:LINE) in OBJECT+0xOFFSET".
constexpr char call_site_head[] = "    at ";
constexpr char call_site_offset[] = "+0x";
}  // namespace run_protocol
