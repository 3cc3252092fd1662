#pragma once
// The per-file work of the command engine, for one file at a time: the type
// test, the preprocessing into the job's own work file and the searches,
// each a command that runs while other jobs run theirs. What a job finds
// waits in its own files until its outcome is handed over.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "file_outcome.h"
#include "run_end.h"
#include "scan_run.h"
#include "shell.h"
#include "source_file.h"
#include "temporary_file.h"

/// The work files of a run are named this, the run's process id, and for
/// any but the first job's work file a dot and more.
inline constexpr std::string_view work_file_prefix = "/tmp/.ipv6.dir.out.";

/// Creates the run's work file, where the file list is gathered and the
/// first job preprocesses; false, ending the run, when it cannot.
bool create_work_file(scan_run& run, run_end* end);

class scan_job {
 public:
  scan_job(const scan_run& run, int number);
  /// Creates the job's work files; job 0 preprocesses into the run's work
  /// file, which held the raw file list before the scan.
  bool create_files(run_end* end);
  scan_job(const scan_job&) = delete;
  scan_job& operator=(const scan_job&) = delete;

  bool idle() const { return outcome_.path.empty(); }
  bool finished() const { return !idle() && !running_; }
  /// Starts on a file, which it opens; the job is idle again once its
  /// outcome is handed over.
  void begin(const std::string& path);
  /// Starts on a file that is open already.
  void begin(const std::string& path, source_file source);
  /// One of the job's commands still running, or -1 when none is.
  pid_t a_command() const;
  /// True when pid was one of this job's commands; moves the job on.
  bool command_ended(pid_t pid, int raw_status);
  /// The commands of the job are gone without a word (they cannot be
  /// waited for): the file counts as not preprocessed.
  void lost_its_commands() { finish(file_outcome::state::not_preprocessed); }
  /// The finished file's outcome, with what its searches found; the job is
  /// idle again.
  file_outcome hand_over();

 private:
  void type_test();
  void check_file();
  void type_test_ended();
  void preprocess_ended();
  pid_t search(pattern_set set, const temporary_file& into);
  void start_ignore_search();
  /// Under -S: drops the primary hits that are numbers alone and adds the
  /// uses of the functions' own IPv4 names, as the built-in engine does.
  void recommended_hits();
  void searches_done();
  void finish(file_outcome::state at);
  void fail(file_outcome::state how, const std::string& command, int status);
  const temporary_file& search_file(pattern_set set) const;

  const scan_run& run_;
  int number_;
  temporary_file own_work_, primary_, secondary_, ignored_, statuses_;
  const temporary_file* work_;
  source_file source_;
  file_outcome outcome_;  // worked out as the commands end
  bool running_ = false;
  pid_t type_test_ = -1, preprocess_ = -1;
  pid_t searches_[pattern_set_count] = {-1, -1, -1, -1, -1};
  std::string search_commands_[pattern_set_count];
  int searches_left_ = 0;
  // How the searches failed, told once the others end; searched when they did not.
  file_outcome::state search_failure_ = file_outcome::state::searched;
  std::vector<std::string> type_test_stages_;
  shell::preprocess_pipeline preprocessing_;
};
