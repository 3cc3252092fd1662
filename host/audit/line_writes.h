#pragma once
// How a process writes a line: with one write(), raising no SIGPIPE in the
// program, and counting a failed write for the launcher.
#include <stddef.h>
#include <sys/types.h>
#include <sys/uio.h>

/// A line in pieces (a process's name, the text, a cut mark), written as
/// one.
struct line_pieces {
  const struct iovec* pieces;
  int count;
};

/// One write to a pipe, fifo or terminal. A reader that went away costs the
/// program nothing: the SIGPIPE it would raise is taken back, and later
/// lines are dropped.
void write_line(int fd, line_pieces line);

/// Whether a reader went away, so that no line is written any more.
bool reader_gone();

/// Appends a line to a file opened for it alone, so that no descriptor
/// stays open in the program between lines.
void append_line(const char* path, int flags, mode_t mode, line_pieces line);

/// Opens a fifo for one line; a fifo without a reader costs no wait.
void write_to_fifo(const char* path, line_pieces line);
