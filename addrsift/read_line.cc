/*
 * Reads through getline's growing buffer; line stays untouched when nothing is read.
 */
#include "read_line.h"

#include <cstdlib>

bool read_line(FILE* stream, std::string& line, bool* had_line_end) {
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t n = getline(&buf, &cap, stream);
  bool ok = n > 0;
  if (ok) {
    line.assign(buf, static_cast<size_t>(n));
    bool ended = line.back() == '\n';
    if (ended) line.pop_back();
    if (had_line_end) *had_line_end = ended;
  }
  // getline may allocate even when it fails.
  free(buf);
  return ok;
}
