#pragma once
// The built-in scan engine: the per-file work of the scan in process, with
// the C preprocessor run once for a batch of listed files. Each file's
// outcome is handed to the scan loop as a finished job, in list order, so
// that the loop writes it exactly as it writes a job of the commands. A
// file the built-in stages cannot answer for with the commands' meaning is
// run through the commands instead.
#include <cstdio>
#include <memory>

#include "run_end.h"
#include "scan_job.h"
#include "scan_run.h"

enum class scan_engine { builtin, commands };

/// ADDRSIFT_ENGINE: "builtin" (the default) or "commands", the per-file
/// command pipeline. Any other value ends the run with status 2.
bool chosen_engine(scan_engine* engine, run_end* end);

class builtin_scan {
 public:
  explicit builtin_scan(const scan_run& run);
  ~builtin_scan();
  builtin_scan(const builtin_scan&) = delete;
  builtin_scan& operator=(const builtin_scan&) = delete;

  /// False when the environment (its encoding, the preprocessor, the magic
  /// database) leaves the built-in engine no file to answer for.
  bool usable() const;
  /// Makes job the finished job of the next listed file; false at the end
  /// of the list. The job is idle again after release().
  bool next(FILE* list, scan_job& job);

 private:
  struct state;
  std::unique_ptr<state> s_;
};
