#pragma once
// How far the scan of a base got: the file list, the last file handled and
// the skip list, read as addrsift left them.
#include "results_base.h"

struct scan_progress {
  bool known = false;     // the file list could be read
  long listed = 0;        // files in the file list
  long handled = 0;       // files up to the last one handled, that one included
  long scanned = 0;       // of those, the files not skipped
  bool complete = false;  // the last file handled is the last of the list
};

scan_progress read_scan_progress(const results_base& base);
