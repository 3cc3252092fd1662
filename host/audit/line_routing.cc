#include "line_routing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/uio.h>
#include <unistd.h>

#include "abi_host.h"
#include "call_site.h"
#include "call_site_line.h"
#include "json_report.h"
#include "line_buffers.h"
#include "line_format.h"
#include "line_target.h"
#include "line_writes.h"
#include "loaded_objects.h"
#include "lost_reports.h"
#include "seccomp_gate.h"

namespace {
int current_process_id;
bool process_id_wanted;
// -p: each line names its process; -c: lines are counted by the launcher
// at the end of the run instead of written one by one.
bool name_the_process;
bool where_wanted;
bool json_wanted;  // --json: each report one JSON object
const char* program_name = "";
const char* relay_fifo = "";
bool counting;

/// -c, -w: lines go to the launcher through the run's fifo, to be counted or
/// completed with function, file and line. Once the launcher has ended,
/// -w lines go to the target as they are, naming object and offset.
void relay_line(line_pieces line) {
  const int fd = open(relay_fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE)
      count_lost_report(run_protocol::lost_no_descriptor);
    else if (!counting)
      write_to_line_target(line);
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  write_line(fd, line);
  close(fd);
}

/// A report's text into line (room bytes with its end); its length, cut
/// with the mark when it is longer. A format with a conversion the host's
/// formatter does not know (none of the probes' own has one) is written as
/// it stands.
size_t format_report(char* line, size_t room, const char* format, va_list ap) {
  int n = format_line(line, room, format, ap);
  if (n < 0) n = format_text(line, room, "%s", format);
  if (static_cast<size_t>(n) < room) return static_cast<size_t>(n);
  memcpy(line + room - 1 - cut_mark_length, cut_mark, cut_mark_length);
  return room - 1;
}

/// The function a probe's report names: its text's first word.
size_t call_named(const char* text, size_t length) {
  const auto word = [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  size_t n = 0;
  while (n < length && word(text[n])) ++n;
  return n;
}

/// --json: the report's text as one object, in a buffer of its own. Only
/// the IPv4 watch names its call; a probe's text names it.
void emit_json_report(const char* text, size_t length, void* site, const char* call) {
  if (length && text[length - 1] == '\n') --length;
  json_report_fields fields{current_process_id,
                            program_name,
                            call ? call : text,
                            call ? strlen(call) : call_named(text, length),
                            text,
                            length,
                            call != nullptr,
                            where_wanted,
                            nullptr,
                            reinterpret_cast<uintptr_t>(site)};
  object_at object;
  if (where_wanted && site && object_spanning(fields.offset, object)) {
    fields.object = object.path;
    fields.offset -= object.start;
  }
  if (char* json = claim_line_buffer()) {
    emit_line(json, json_report(json, line_limit, fields));
    release_line_buffer(json);
  } else {
    char small[512];
    emit_line(small, json_report(small, sizeof small, fields));
  }
}

/// A report into line: its text, and with -w its call site in the same
/// write, right under it. call names the function of an IPv4 watch's
/// report, and is null for a probe's.
void write_report(char* line, size_t room, void* site, const char* call, const char* format, va_list ap) {
  size_t length = format_report(line, room, format, ap);
  if (json_wanted) return emit_json_report(line, length, site, call);
  if (where_wanted) length += describe_call_site(site, line + length, room - length);
  emit_line(line, length);
}

/// A report that finds every line buffer taken (more reports at once than
/// buffers, or handlers nested deep) is written from the stack, shorter.
[[gnu::noinline]] void write_report_on_stack(void* site, const char* call, const char* format, va_list ap) {
  char line[384];
  write_report(line, sizeof line, site, call, format, ap);
}

void report(void* site, const char* call, const char* format, va_list ap) {
  if (char* line = claim_line_buffer()) {
    write_report(line, line_buffer_size, site, call, format, ap);
    release_line_buffer(line);
  } else {
    write_report_on_stack(site, call, format, ap);
  }
}
}  // namespace

void choose_line_routes(const run_settings& given) {
  // The process id names lines (-p, -T) and the processes of a -c run.
  process_id_wanted = given.who || given.trace || given.count || given.json;
  if (process_id_wanted) current_process_id = getpid();
  name_the_process = given.who && !given.json;
  where_wanted = given.where;
  json_wanted = given.json;
  program_name = given.program_name;
  relay_fifo = given.relay_path;
  counting = given.count;
  map_run_counters(given.counters, given.count);
  note_run_process(current_process_id);
  choose_line_target(given);
}

int process_id() { return current_process_id; }
void note_new_process() {
  if (process_id_wanted) current_process_id = getpid();
  release_line_buffers_of_other_threads();
  note_forked_process(current_process_id);
}

void emit_line(const char* data, size_t size) {
  const int saved_errno = errno;
  // Under the program's seccomp filter a system call could kill it.
  if (system_calls_closed()) return count_lost_report(run_protocol::lost_seccomp);
  // -p: the process's name goes in front, in the same write; -c counts
  // reports without it.
  char prefix[96];
  int prefix_length = 0;
  if (!counting && name_the_process) {
    prefix_length = format_text(prefix, sizeof prefix, "%d %s: ", current_process_id, program_name);
    if (prefix_length < 0 || static_cast<size_t>(prefix_length) >= sizeof prefix) prefix_length = 0;
  }
  const size_t whole = static_cast<size_t>(prefix_length) + size;
  const bool cut = whole > line_limit;
  const iovec pieces[] = {
      {prefix, static_cast<size_t>(prefix_length)},
      {const_cast<char*>(data), cut ? line_limit - static_cast<size_t>(prefix_length) - cut_mark_length : size},
      {const_cast<char*>(cut_mark), cut ? cut_mark_length : 0},
  };
  const line_pieces line = {pieces, 3};
  if (relay_fifo[0])
    relay_line(line);
  else
    write_to_line_target(line);
  errno = saved_errno;
}

void report_ipv4_call(void* site, const char* call, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  report(site, call, format, ap);
  va_end(ap);
}

extern "C" int probe_fprintf(FILE*, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  report(current_call_site(), nullptr, format, ap);
  va_end(ap);
  return 0;
}
