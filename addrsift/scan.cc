/*
 * Pulls outcomes one at a time from the built-in engine or the commands and passes each to the
 * writer; a file the built-in engine leaves over goes through the commands first.
 */
#include "scan.h"

#include <memory>

#include "builtin_scan.h"
#include "command_scan.h"
#include "results_writer.h"

namespace {
/// The closing summary.
void scan_done(const scan_run& run, file_list& list) {
  fprintf(stderr, "\rDone%54s\n", "");
  fprintf(stderr, "Result are in: \n   %s \n   %s \n", run.state_path[primary_results].c_str(),
          run.state_path[secondary_results].c_str());
  fclose(list.stream);
}
}  // namespace

bool scan_files(scan_run& run, file_list list, scan_engine engine, int job_count, run_end* end) {
  std::unique_ptr<builtin_scan> builtin;
  if (engine == scan_engine::builtin) builtin = std::make_unique<builtin_scan>(run, job_count, list.count);
  // Dropped before the job count is chosen, so the commands then get all job_count jobs.
  if (builtin && !builtin->usable()) builtin.reset();
  // With the built-in engine, one job of the commands takes the files it leaves to them.
  command_scan commands(run, builtin ? 1 : job_count);
  results_writer writer(run, list.count);
  if (!commands.create_files(end) || !writer.open(end)) return false;
  file_outcome outcome;
  source_file for_commands;
  while (builtin ? builtin->next(list.stream, &outcome, &for_commands) : commands.next(list.stream, &outcome)) {
    // outcome.path must already name the file, as the result replaces the whole outcome.
    if (for_commands.fd() >= 0) outcome = commands.scan(outcome.path, std::move(for_commands));
    if (!writer.write(outcome, end)) return false;
  }
  // The summary waits until the last file is recorded.
  if (!writer.close(end)) return false;
  scan_done(run, list);
  return true;
}
