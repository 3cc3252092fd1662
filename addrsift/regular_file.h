#pragma once
// Opening a source file to read it, for the scan and the report alike: only
// a regular file itself is opened, never through a symbolic link, and a
// fifo or device found in its place is not even opened, so that nothing put
// there can hang the reader or bring another file in.
#include <sys/types.h>

#include <string>

/// Why a file was not opened; each tool words it in its own way.
struct open_refusal {
  int error = 0;              // errno of a call that failed, else 0
  bool link = false;          // the file is a symbolic link
  bool link_on_path = false;  // a directory on its path is one
  mode_t not_regular = 0;     // the file type found in its place, if not a regular file
};

enum class links_refused { last_part, whole_path };

/// A read-only, close-on-exec, non-blocking descriptor of path, or -1 with
/// why set.
int open_regular_file(const std::string& path, links_refused refused, open_refusal* why);
