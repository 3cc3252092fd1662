#pragma once
// The built-in scan engine: the per-file work of the scan in process, with
// the C preprocessor run once for a batch of listed files, and batches
// worked on side by side by the run's jobs. Each file's outcome is handed
// over in list order. A file the built-in stages cannot answer for with
// the commands' meaning is handed over open, for the command engine.
#include <cstdio>
#include <memory>

#include "file_outcome.h"
#include "scan_run.h"
#include "source_file.h"

class builtin_scan {
 public:
  /// Works with up to job_count jobs, for a list of file_count files.
  builtin_scan(const scan_run& run, int job_count, long file_count);
  ~builtin_scan();
  builtin_scan(const builtin_scan&) = delete;
  builtin_scan& operator=(const builtin_scan&) = delete;

  /// False when the environment (its encoding, the preprocessor, the magic
  /// database) leaves the built-in engine no file to answer for.
  bool usable() const;
  /// The outcome of the next listed file; false at the end of the list. A
  /// file left to the commands comes open in for_commands, with only its
  /// path in outcome.
  bool next(FILE* list, file_outcome* outcome, source_file* for_commands);

 private:
  struct state;
  std::unique_ptr<state> s_;
};
