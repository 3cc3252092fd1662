#pragma once
// The per-file work of a scan, for one file at a time: the type test, the
// preprocessing into the job's own work file and the searches, each a
// command that runs while other jobs run theirs. What a job finds waits in
// its own files until the results of every earlier file are written.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "run_end.h"
#include "scan_run.h"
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
  enum class outcome {
    running,
    searched,
    skipped_for_type,
    unreadable,
    over_limit,  // the preprocessor reached one of its limits
    type_test_failed,
    not_preprocessed,
    search_not_started,
    search_failed
  };

  scan_job(const scan_run& run, int number);
  /// Creates the job's work files; job 0 preprocesses into the run's work
  /// file, which held the raw file list before the scan.
  bool create_files(run_end* end);
  scan_job(const scan_job&) = delete;
  scan_job& operator=(const scan_job&) = delete;

  bool idle() const { return path_.empty(); }
  bool finished() const { return !idle() && state_ != outcome::running; }
  /// Starts on a file, which it opens; the job is idle again after release().
  void begin(const std::string& path);
  /// Starts on a file that is open already.
  void begin(const std::string& path, source_file source);
  /// One of the job's commands still running, or -1 when none is.
  pid_t a_command() const;
  /// True when pid was one of this job's commands; moves the job on.
  bool command_ended(pid_t pid, int raw_status);
  outcome state() const { return state_; }
  void release();
  /// The commands of the job are gone without a word (they cannot be
  /// waited for): the file counts as not preprocessed.
  void lost_its_commands() { state_ = outcome::not_preprocessed; }

  const std::string& path() const { return path_; }
  /// Why the file is left out: why it cannot be read, or the limit its
  /// preprocessing reached.
  const std::string& why_left_out() const { return why_left_out_; }
  /// What a search found: egrep -n lines for the primary and secondary
  /// sets, the numbered lines to drop for the ignore set. Empty when its
  /// file cannot be read, as for a search that found nothing.
  std::string found(pattern_set search) const;
  /// For a type test or search that failed: the command and its status
  /// (-1: it could not be started).
  const std::string& failed_command() const { return failed_command_; }
  int failed_status() const { return failed_status_; }
  /// Takes a file whose outcome the built-in engine worked out, with what
  /// its searches found (egrep -n lines); they stay in memory.
  void take(const std::string& path, outcome state, const std::string& why_left_out, std::string primary_hits,
            std::string secondary_hits, std::string ignored_lines);

 private:
  void type_test();
  void check_file();
  void type_test_ended();
  void preprocess_ended();
  pid_t search(int index, const std::string& patterns, const temporary_file& into);
  void start_ignore_search();
  void searches_done();
  void fail(outcome how, const std::string& command, int status);

  /// The search's file, or the text take() was given.
  const temporary_file& search_file(pattern_set search) const;

  const scan_run& run_;
  int number_;
  temporary_file own_work_, primary_, secondary_, ignored_, statuses_;
  const temporary_file* work_;
  std::string path_;
  source_file source_;
  std::string why_left_out_;
  outcome state_ = outcome::running;
  pid_t type_test_ = -1, preprocess_ = -1;
  pid_t searches_[3] = {-1, -1, -1};
  std::string search_commands_[3];
  int searches_left_ = 0;
  outcome failure_ = outcome::running;  // of a search, once the others end
  std::vector<std::string> type_test_stages_;
  std::string failed_command_;
  int failed_status_ = 0;
  bool taken_ = false;
  std::string taken_found_[pattern_set_count];
};
