#pragma once
// Where a finished report or trace line goes: the launcher's count (-c),
// the launcher's fifo (-w), or the report target, with the process named
// in front (-p). A line is at most line_limit bytes, written in one piece:
// lines from many threads and processes never mix, and nothing is buffered
// that an _exit could lose.
#include <limits.h>
#include <stddef.h>
#include <string.h>

#include "run_settings.h"

/// A longer line is cut to this, the most a pipe takes in one piece.
constexpr size_t line_limit = PIPE_BUF;

/// The mark that ends a line cut short.
constexpr char cut_mark[] = " [...]\n";
constexpr size_t cut_mark_length = sizeof cut_mark - 1;

/// Ends a line that was cut at line_limit with the mark; the new length.
inline size_t mark_cut(char* line) {
  memcpy(line + line_limit - cut_mark_length, cut_mark, cut_mark_length);
  return line_limit;
}

/// Takes the routes the launcher chose.
void choose_line_routes(const run_settings& given);

/// The id of this process, for -p and trace lines; a forked child calls
/// note_new_process.
int process_id();
void note_new_process();

/// A report of the IPv4 watch, routed as the probes' are: call names the
/// function, site is the call site noted as the call came in (a handler may
/// have noted another since). errno is kept.
void report_ipv4_call(void* site, const char* call, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// Sends a finished line on its way; errno is kept.
void emit_line(const char* data, size_t size);
