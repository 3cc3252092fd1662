#include "line_target.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>

#include "output_target.h"

namespace {
enum class target_kind { none, descriptor, path };
target_kind kind = target_kind::none;
int target_fd = -1;
output_identity target_id;
char target_path[PATH_MAX];
}  // namespace

void choose_line_target(const run_settings& given) {
  if (given.output_fd && parse_output_descriptor(given.output_fd, target_fd, target_id)) {
    kind = target_kind::descriptor;
  } else if (given.output && *given.output && strlen(given.output) < sizeof target_path) {
    strcpy(target_path, given.output);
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
  if (reader_gone() || kind == target_kind::none) return;
  if (kind == target_kind::descriptor) {
    if (output_identity_of(target_fd) == target_id) write_line(target_fd, line);
  } else {
    // The launcher saw to it that the path names no fifo or socket.
    append_line(target_path, O_NOCTTY, 0666, line);
  }
}
