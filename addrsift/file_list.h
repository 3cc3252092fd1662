#pragma once
// The list of files to scan: built once per fresh start, continued on a resume.
#include <cstdio>
#include <string>

#include "run_end.h"
#include "scan_run.h"

struct file_list {
  FILE* stream = nullptr;  // positioned at the first path to scan
  int count = 0;           // shown first as the count of files remaining
  bool nothing_to_scan = false;
};

/// Builds or continues the file list, and drops from the results whatever an
/// interrupted run wrote for the files still to scan. With nothing to scan
/// it writes the short summary. On false, list->stream may still be open.
bool open_file_list(const scan_run& run, file_list* list, run_end* end);
