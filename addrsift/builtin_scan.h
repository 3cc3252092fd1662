#pragma once
// The built-in scan engine: the per-file work of the scan in process, with
// the C preprocessor run once for a batch of listed files, and batches
// worked on side by side by the run's jobs. Each file's outcome is handed
// to the scan loop as a finished job, in list order, so that the loop
// writes it exactly as it writes a job of the commands. A file the
// built-in stages cannot answer for with the commands' meaning is run
// through the commands instead.
#include <cstdio>
#include <memory>

#include "run_end.h"
#include "scan_job.h"
#include "scan_run.h"

enum class scan_engine { builtin, commands };

/// The most jobs a run takes: each job of the commands holds four
/// temporary files and up to three commands, and the signal handler's
/// tables have room for this many.
inline constexpr int max_jobs = 128;

/// ADDRSIFT_ENGINE: "builtin" (the default) or "commands", the per-file
/// command pipeline. Any other value ends the run with status 2.
bool chosen_engine(scan_engine* engine, run_end* end);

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
  /// Makes job the finished job of the next listed file; false at the end
  /// of the list. The job is idle again after release().
  bool next(FILE* list, scan_job& job);

 private:
  struct state;
  std::unique_ptr<state> s_;
};
