#include "run_settings.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "output_target.h"
#include "placement.h"
#include "run_protocol.h"

namespace {
run_settings current;
// The copied texts, one after another: a few hundred bytes in all. A text
// that does not fit is used where the environment has it.
char texts[1024];
size_t texts_used;

/// A copy of text in the pool, or text itself when there is no room.
const char* kept(const char* text) {
  if (!text) return nullptr;
  const size_t length = strlen(text);
  if (length + 1 > sizeof texts - texts_used) return text;
  char* copy = texts + texts_used;
  memcpy(copy, text, length + 1);
  texts_used += length + 1;
  return copy;
}

// -p, -w and --json only.
AFTER_STARTUP_STATE char program_path[PATH_MAX];

void read_program_name() {
  const ssize_t n = readlink("/proc/self/exe", program_path, sizeof program_path);
  program_path[n > 0 && n < static_cast<ssize_t>(sizeof program_path) ? n : 0] = '\0';
  current.program_path = program_path;
  const char* base = strrchr(current.program_path, '/');
  current.program_name = base ? base + 1 : current.program_path;
}
}  // namespace

void read_run_settings() {
  using namespace run_protocol;
  current.output_fifo = kept(getenv(output_fifo_variable));
  current.output = kept(getenv(output_variable));
  current.stderr_id = kept(getenv(stderr_variable));
  current.counters = kept(getenv(counters_variable));
  const char* relay = kept(getenv(relay_variable));
  current.relay_path = relay ? relay : "";
  current.count = flag_set(getenv(count_variable));
  current.who = flag_set(getenv(who_variable));
  current.where = flag_set(getenv(where_variable));
  current.ipv4 = flag_set(getenv(ipv4_variable));
  current.json = flag_set(getenv(json_variable));
  current.trace = flag_set(getenv(trace_variable));
  const char* verbose = getenv(verbose_variable);
  current.verbose = verbose && *verbose && strcmp(verbose, "0") != 0;
  unsigned long long size;
  if (const char* text = getenv(string_size_variable); text && parse_decimal(text, size) && size <= 0x7fffffff) {
    current.string_size_given = true;
    current.string_size = static_cast<int>(size);
  }
  current.program_path = current.program_name = "";
  if (current.who || current.where || current.json) read_program_name();
}

const run_settings& settings() { return current; }
