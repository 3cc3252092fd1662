#include "line_routing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "abi_host.h"
#include "call_site_line.h"
#include "line_target.h"
#include "line_writes.h"
#include "lost_reports.h"
#include "seccomp_gate.h"

namespace {
int current_process_id;
// -p: each line names its process; -c: lines are counted by the launcher
// at the end of the run instead of written one by one.
bool name_the_process;
bool where_wanted;
const char* program_name = "";
const char* relay_fifo = "";
bool counting;

/// -c, -w: lines go to the launcher through the run's fifo, to be counted or
/// completed with function, file and line. Once the launcher has ended,
/// -w lines go to the target as they are, naming object and offset.
void relay_line(const char* data, size_t size) {
  const int fd = open(relay_fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE)
      count_lost_report(run_protocol::lost_no_descriptor);
    else if (!counting)
      write_to_line_target(data, size);
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  write_line(fd, data, size);
  close(fd);
}
}  // namespace

void choose_line_routes(const run_settings& given) {
  current_process_id = getpid();
  name_the_process = given.who;
  where_wanted = given.where;
  program_name = given.program_name;
  relay_fifo = given.relay_path;
  counting = given.count;
  map_run_counters(given.counters);
  note_run_process(current_process_id);
  choose_line_target(given);
}

int process_id() { return current_process_id; }
void note_new_process() {
  current_process_id = getpid();
  note_forked_process(current_process_id);
}

void emit_line(const char* data, size_t size) {
  const int saved_errno = errno;
  // Under the program's seccomp filter a system call could kill it.
  if (system_calls_closed()) return count_lost_report(run_protocol::lost_seccomp);
  char line[line_limit + 1];
  // -c counts reports without the process's name.
  if (!counting && name_the_process) {
    int prefix = snprintf(line, sizeof line, "%d %s: ", current_process_id, program_name);
    if (prefix < 0 || static_cast<size_t>(prefix) >= line_limit) prefix = 0;
    const size_t total = static_cast<size_t>(prefix) + size;
    memcpy(line + prefix, data, total > line_limit ? line_limit - static_cast<size_t>(prefix) : size);
    data = line;
    size = total > line_limit ? mark_cut(line) : total;
  }
  if (relay_fifo[0])
    relay_line(data, size);
  else
    write_to_line_target(data, size);
  errno = saved_errno;
}

extern "C" int probe_fprintf(FILE*, const char* format, ...) {
  char line[line_limit + 1];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n < 0) return n;
  size_t length = static_cast<size_t>(n) > line_limit ? mark_cut(line) : static_cast<size_t>(n);
  // -w: the call site goes in the same write, right under its report.
  if (where_wanted) length += describe_call_site(line + length, sizeof line - length);
  emit_line(line, length);
  return n;
}
