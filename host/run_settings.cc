/*
 * Gathers the launcher's environment variables into one static record, which settings() hands out.
 * The record starts zeroed, so whatever was not set reads as null, false or empty. The target
 * strings are getenv's own pointers, not copies, and hold only while those variables stay
 * unchanged.
 */
#include "run_settings.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "output_target.h"
#include "run_protocol.h"

namespace {
run_settings current;

void read_program_name() {
  char* exe = current.program_path;
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof current.program_path - 1);
  // readlink writes no terminator; when it fails, n is -1 and both path and name end up empty.
  exe[n > 0 ? n : 0] = '\0';
  const char* base = strrchr(exe, '/');
  const char* name = base ? base + 1 : exe;
  const size_t length = strnlen(name, sizeof current.program_name - 1);
  memcpy(current.program_name, name, length);
  current.program_name[length] = '\0';
}
}  // namespace

void read_run_settings() {
  using namespace run_protocol;
  current.output_fifo = getenv(output_fifo_variable);
  current.output = getenv(output_variable);
  current.stderr_id = getenv(stderr_variable);
  current.counters = getenv(counters_variable);
  current.count = flag_set(getenv(count_variable));
  const char* relay = getenv(relay_variable);
  if (relay && *relay && strlen(relay) < sizeof current.relay_path) strcpy(current.relay_path, relay);
  current.who = flag_set(getenv(who_variable));
  current.where = flag_set(getenv(where_variable));
  current.trace = flag_set(getenv(trace_variable));
  const char* verbose = getenv(verbose_variable);
  // Looser than flag_set: "2" turns this on, while an empty value or "0" does not.
  current.verbose = verbose && *verbose && strcmp(verbose, "0") != 0;
  unsigned long long size;
  // The bound is the largest int, so the cast keeps the value; a larger number leaves
  // string_size_given false.
  if (const char* text = getenv(string_size_variable); text && parse_decimal(text, size) && size <= 0x7fffffff) {
    current.string_size_given = true;
    current.string_size = static_cast<int>(size);
  }
  // Only -p and -w name the program.
  if (current.who || current.where) read_program_name();
}

const run_settings& settings() { return current; }
