#pragma once
// Writes each file's outcome into the results base, in file-list order and
// the same whichever engine worked it out: its hits under its header in
// the results files, or its path in the skip list, and the last-file record
// that a resume starts after.
#include <chrono>
#include <string>

#include "file_outcome.h"
#include "run_end.h"
#include "scan_run.h"

/// Set by -v: every file scanned gets its header, hits or not.
extern int verbose;

/// A state file the scan appends to. Every write goes straight to the file
/// and is checked, so a failure is said at once and nothing is left in a
/// buffer when a signal ends the run.
class appended_file {
 public:
  explicit appended_file(const std::string& path) : path_(path) {}
  ~appended_file();
  appended_file(const appended_file&) = delete;
  appended_file& operator=(const appended_file&) = delete;

  /// Opens it; one that cannot be opened ends the run.
  bool open(run_end* end);
  bool put(const std::string& text, run_end* end);
  /// Its size; only this run appends to it.
  off_t size() const;
  /// Takes back what was written after size, when a file's part could not
  /// be written whole; true when it could.
  bool cut_back(off_t size);
  bool close(run_end* end);

 private:
  std::string path_;
  int fd_ = -1;
  off_t size_ = -1;
};

class results_writer {
 public:
  /// For a list of count files.
  results_writer(const scan_run& run, int count);
  ~results_writer();
  results_writer(const results_writer&) = delete;
  results_writer& operator=(const results_writer&) = delete;

  /// Opens the skip list and the two results files; one that cannot be
  /// opened ends the run.
  bool open(run_end* end);
  /// Writes the next file's outcome; false when it ends the run, its parts
  /// then taken back whole.
  bool write(const file_outcome& outcome, run_end* end);
  /// Records the last file and closes the three files; a failure ends the run.
  bool close(run_end* end);

 private:
  bool write_parts(const file_outcome& outcome, run_end* end);
  bool record(run_end* end);

  using clock = std::chrono::steady_clock;
  const scan_run& run_;
  int remaining_;
  std::string unrecorded_;  // the last file written, until it is recorded
  clock::time_point recorded_at_ = clock::now();
  appended_file skipped_;
  appended_file primary_;
  appended_file secondary_;
  const std::string fresh_record_;  // for the signal handler, as long as the run
};

/// The last-file record of a base whose list is to be scanned from its
/// start: present, so that a stop from here on is resumed, and empty.
bool record_no_file_yet(const std::string& record, run_end* end);
