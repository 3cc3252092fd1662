#pragma once
// The command engine: each listed file through the per-file command
// pipeline, several files at once, one job each; outcomes are handed over
// in list order, as a one-at-a-time run finds them.
#include <cstdio>
#include <memory>
#include <vector>

#include "file_outcome.h"
#include "run_end.h"
#include "scan_job.h"
#include "scan_run.h"
#include "source_file.h"

class command_scan {
 public:
  command_scan(const scan_run& run, int job_count);
  command_scan(const command_scan&) = delete;
  command_scan& operator=(const command_scan&) = delete;

  /// Creates the jobs' work files; false, ending the run, when it cannot.
  bool create_files(run_end* end);
  /// The outcome of the next listed file; false at the end of the list.
  bool next(FILE* list, file_outcome* outcome);
  /// The outcome of one file that is open already, by the first job alone
  /// while the others are idle. Only its own commands are waited for, so
  /// other children of the run may go on meanwhile.
  file_outcome scan(const std::string& path, source_file source);

 private:
  /// Waits for any command of any job to end and moves its job on; false
  /// when no command is left to wait for.
  bool wait_for_a_command();

  std::vector<std::unique_ptr<scan_job>> jobs_;
  // Jobs take files in list order, round the ring; the oldest is handed over first.
  size_t next_free_ = 0, oldest_ = 0;
  size_t busy_ = 0;
  bool more_ = true;
};
