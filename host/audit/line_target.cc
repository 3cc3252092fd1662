#include "line_target.h"

#include <fcntl.h>

#include "line_writes.h"
#include "lost_reports.h"
#include "output_target.h"

namespace {
enum class target_kind { none, descriptor, path, fifo };
target_kind kind = target_kind::none;
int target_fd = -1;
output_identity target_id;
const char* target_path;
}  // namespace

void choose_line_target(const run_settings& given) {
  if (given.output_fifo && *given.output_fifo) {
    // Opened by path like a file, so that a child which closes the
    // descriptors it inherited still reaches it.
    target_path = given.output_fifo;
    kind = target_kind::fifo;
  } else if (given.output && *given.output) {
    target_path = given.output;
    kind = target_kind::path;
  } else {
    // Standard error as the run found it (empty when it was closed); a
    // process whose descriptor 2 is something else by now, such as a
    // daemon's log, gets no lines there.
    if (given.stderr_id)
      parse_output_identity(given.stderr_id, target_id);
    else
      target_id = output_identity_of(2);
    target_fd = 2;
    if (target_id.valid()) kind = target_kind::descriptor;
  }
}

void write_to_line_target(line_pieces line) {
  if (kind == target_kind::none) return;
  if (reader_gone()) return count_lost_report(run_protocol::lost_reader_gone);
  if (kind == target_kind::descriptor) {
    if (output_identity_of(target_fd) == target_id) write_line(target_fd, line);
  } else if (kind == target_kind::fifo) {
    write_to_fifo(target_path, line);
  } else {
    // The launcher saw to it that the path names no fifo or socket.
    append_line(target_path, O_NOCTTY, 0666, line);
  }
}
