#include "scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "interrupt.h"
#include "read_line.h"
#include "results_format.h"
#include "run_end.h"
#include "safe_files.h"
#include "scan_job.h"

int verbose = 0;

namespace {
/// A state file the scan appends to. Every write goes straight to the file
/// and is checked, so a failure is said at once and nothing is left in a
/// buffer when a signal ends the run.
class appended_file {
 public:
  explicit appended_file(const std::string& path) : path_(path) {}
  bool open(run_end* end) {
    fd_ = open_no_follow(path_, O_WRONLY | O_CREAT | O_APPEND);
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = st.st_size;
    return fd_ >= 0 || end_run(end, 2, message("Error opening %s for appending.  Terminating...\n", path_.c_str()));
  }
  ~appended_file() {
    if (fd_ >= 0) ::close(fd_);
  }
  appended_file(const appended_file&) = delete;
  appended_file& operator=(const appended_file&) = delete;

  bool put(const std::string& text, run_end* end) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // What went in is not known for certain: the size is asked again.
        size_ = -1;
        return cannot_write(end, path_, n < 0 ? errno : ENOSPC);
      }
      done += static_cast<size_t>(n);
    }
    if (size_ >= 0) size_ += static_cast<off_t>(text.size());
    return true;
  }
  /// Its size; only this run appends to it.
  off_t size() const {
    if (size_ >= 0) return size_;
    struct stat st;
    return fstat(fd_, &st) == 0 ? st.st_size : -1;
  }
  /// Takes back what was written after size, when a file's part could not
  /// be written whole; true when it could.
  bool cut_back(off_t size) {
    if (size < 0 || ftruncate(fd_, size) != 0) return false;
    size_ = size;
    return true;
  }
  bool close(run_end* end) {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || cannot_write(end, path_, errno);
  }

 private:
  std::string path_;
  int fd_ = -1;
  off_t size_ = -1;
};

/// The lines of the work file that the ignore patterns drop. The patterns
/// saw the line's text, as in the source, so that anchors work.
std::unordered_set<long> ignored_numbers(const std::string& found) {
  std::unordered_set<long> numbers;
  for (std::string_view rest = found; !rest.empty();)
    numbers.insert(results_format::result_number(std::string(take_line(rest))));
  return numbers;
}

/// One file's hits under its header, in one write; the header comes first
/// when verbose, or with the first hit.
bool write_hits(const scan_job& job, const std::string& found, const std::unordered_set<long>& ignored,
                appended_file& out, results_format::level which, run_end* end) {
  std::string part;
  if (verbose) part = results_format::header(which, job.path());
  for (std::string_view rest = found; !rest.empty();) {
    const std::string line(take_line(rest));
    if (ignored.contains(results_format::result_number(line))) continue;
    if (part.empty()) part = results_format::header(which, job.path());
    part += line;
    part += '\n';
  }
  return part.empty() || out.put(part, end);
}

/// Replaces the record in one step, so that a kill leaves the old or the new
/// record and never an empty one. A record that cannot be opened is only
/// warned of (the next run then does this file again); one that cannot be
/// written ends the run.
bool record_last_file(const std::string& record, const std::string& path, run_end* end) {
  const std::string fresh = replacement_of(record);
  interrupt::add_temporary(fresh.c_str());
  int fd = open_no_follow(fresh, O_WRONLY | O_CREAT | O_EXCL);
  // One a killed run left behind.
  if (fd < 0 && errno == EEXIST && unlink(fresh.c_str()) == 0) fd = open_no_follow(fresh, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    interrupt::remove_temporary(fresh.c_str());
    fprintf(stderr, "Warning:  Error opening %s for writing.\n", record.c_str());
    return true;
  }
  const std::string line = path + "\n";
  const ssize_t n = write(fd, line.data(), line.size());
  int error = n < 0 ? errno : n != static_cast<ssize_t>(line.size()) ? ENOSPC : 0;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(fresh.c_str(), record.c_str()) != 0) error = errno;
  if (error != 0) unlink(fresh.c_str());
  interrupt::remove_temporary(fresh.c_str());
  return error == 0 || cannot_write(end, record, error);
}

std::string command_failure(const char* doing, const scan_job& job) {
  if (job.failed_status() < 0)
    return message("\nCannot %s %s: %s could not be started.  Terminating...\n", doing, job.path().c_str(),
                   job.failed_command().c_str());
  return message("\nCannot %s %s: %s ended with status %d.  Terminating...\n", doing, job.path().c_str(),
                 job.failed_command().c_str(), job.failed_status());
}

/// The results of a finished file, written in list order: exactly what a
/// one-at-a-time run writes for it. The last-file record follows at most
/// record_interval behind: a resume cuts whatever was written for files
/// after the one it names, so a kill doubles nothing either way, and a
/// record replaced after every small file would cost more than its scan.
constexpr std::chrono::milliseconds record_interval{100};

class in_order_writer {
 public:
  in_order_writer(const scan_run& run, int count)
      : run_(run),
        remaining_(count),
        skipped_(run.state_path[skipped_list]),
        primary_(run.state_path[primary_results]),
        secondary_(run.state_path[secondary_results]) {}
  in_order_writer(const in_order_writer&) = delete;
  in_order_writer& operator=(const in_order_writer&) = delete;

  /// Opens the three files; one that cannot be opened ends the run.
  bool open(run_end* end) { return skipped_.open(end) && primary_.open(end) && secondary_.open(end); }

  bool write(const scan_job& job, run_end* end) {
    fprintf(stderr, "\rFiles remaining = %d    ", remaining_--);
    const off_t sizes[] = {skipped_.size(), primary_.size(), secondary_.size()};
    if (!write_parts(job, end)) {
      // A file's parts go in whole or not at all: what is left then is
      // what the last-file record says, as after a kill between files.
      skipped_.cut_back(sizes[0]);
      primary_.cut_back(sizes[1]);
      secondary_.cut_back(sizes[2]);
      // The run ends with its own message; a record left behind is only cut later.
      run_end ignored;
      record(&ignored);
      return false;
    }
    unrecorded_ = job.path();
    return clock::now() - recorded_at_ < record_interval || record(end);
  }

  /// Records the last file and closes the three files; a failure ends the run.
  bool close(run_end* end) {
    return record(end) && skipped_.close(end) && primary_.close(end) && secondary_.close(end);
  }

 private:
  bool write_parts(const scan_job& job, run_end* end) {
    switch (job.state()) {
      case scan_job::outcome::unreadable:
        fprintf(stderr, "\nWarning:  Cannot read %s: %s.  Listed as skipped.\n", job.path().c_str(),
                job.why_left_out().c_str());
        return skipped_.put(job.path() + "\n", end);
      case scan_job::outcome::over_limit:
        fprintf(stderr, "\nWarning:  %s is left out: the preprocessor exceeded %s.\n", job.path().c_str(),
                job.why_left_out().c_str());
        [[fallthrough]];
      case scan_job::outcome::skipped_for_type:
        return skipped_.put(job.path() + "\n", end);
      case scan_job::outcome::type_test_failed:
        return end_run(end, 2, command_failure("test the type of", job));
      case scan_job::outcome::not_preprocessed:
        return end_run(
            end, 2,
            message(
                "\nCannot process file %s.  Cannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n",
                job.path().c_str()));
      case scan_job::outcome::search_not_started:
        return end_run(end, 2,
                       "Problem encountered with configuration/results files during egrep.\n"
                       "Check files and restart.  Terminating...\n");
      case scan_job::outcome::search_failed:
        return end_run(end, 2, command_failure("search", job));
      case scan_job::outcome::searched:
      case scan_job::outcome::running:
        break;
    }
    const std::unordered_set<long> ignored = ignored_numbers(job.found(ignore));
    return write_hits(job, job.found(primary), ignored, primary_, results_format::level::primary, end) &&
           write_hits(job, job.found(secondary), ignored, secondary_, results_format::level::secondary, end);
  }

  using clock = std::chrono::steady_clock;

  bool record(run_end* end) {
    if (unrecorded_.empty()) return true;
    const bool recorded = record_last_file(run_.state_path[last_file], unrecorded_, end);
    unrecorded_.clear();
    recorded_at_ = clock::now();
    return recorded;
  }

  const scan_run& run_;
  int remaining_;
  std::string unrecorded_;  // the last file written, until it is recorded
  clock::time_point recorded_at_ = clock::now();
  appended_file skipped_;
  appended_file primary_;
  appended_file secondary_;
};

/// Waits for any command of any job to end and moves its job on; false
/// when no command is left to wait for.
bool wait_for_a_command(std::vector<std::unique_ptr<scan_job>>& jobs) {
  int raw;
  pid_t pid;
  while ((pid = waitpid(-1, &raw, 0)) < 0)
    if (errno != EINTR) return false;
  for (auto& job : jobs)
    if (job->command_ended(pid, raw)) break;
  return true;
}

/// The closing summary.
void scan_done(const scan_run& run, file_list& list) {
  fprintf(stderr, "\rDone%54s\n", "");
  fprintf(stderr, "Result are in: \n   %s \n   %s \n", run.state_path[primary_results].c_str(),
          run.state_path[secondary_results].c_str());
  fclose(list.stream);
}
}  // namespace

bool scan_jobs(int* job_count, run_end* end) {
  const char* text = getenv("ADDRSIFT_JOBS");
  if (!text) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    *job_count = online < 1 ? 1 : online > max_jobs ? max_jobs : static_cast<int>(online);
    return true;
  }
  char* text_end = nullptr;
  errno = 0;
  long jobs = strtol(text, &text_end, 10);
  if (errno != 0 || text_end == text || *text_end != '\0' || jobs < 1 || jobs > max_jobs) {
    return end_run(
        end, 2,
        message("ADDRSIFT_JOBS must be a whole number from 1 to %d, not \"%s\".  Terminating...\n", max_jobs, text));
  }
  *job_count = static_cast<int>(jobs);
  return true;
}

bool scan_files(scan_run& run, file_list list, int job_count, scan_engine engine, run_end* end) {
  std::unique_ptr<builtin_scan> builtin;
  if (engine == scan_engine::builtin) builtin = std::make_unique<builtin_scan>(run, job_count, list.count);
  if (builtin && builtin->usable()) {
    // The engine hands over each file's outcome in list order; one job
    // runs the commands for a file it leaves to them.
    scan_job job(run, 0);
    in_order_writer writer(run, list.count);
    if (!job.create_files(end) || !writer.open(end)) return false;
    while (builtin->next(list.stream, job)) {
      if (!writer.write(job, end)) return false;
      job.release();
    }
    if (!writer.close(end)) return false;
    scan_done(run, list);
    return true;
  }
  builtin.reset();

  std::vector<std::unique_ptr<scan_job>> jobs;
  for (int i = 0; i < job_count; ++i) {
    jobs.push_back(std::make_unique<scan_job>(run, i));
    if (!jobs.back()->create_files(end)) return false;
  }

  in_order_writer writer(run, list.count);
  if (!writer.open(end)) return false;
  // Jobs take files in list order, round the ring; the oldest is written first.
  size_t next_free = 0, oldest = 0;
  int busy = 0;
  bool more = true;
  for (;;) {
    std::string path;
    while (busy < job_count && more && (more = read_line(list.stream, path))) {
      jobs[next_free]->begin(path);
      next_free = (next_free + 1) % jobs.size();
      ++busy;
    }
    if (busy == 0) break;
    scan_job& head = *jobs[oldest];
    if (head.finished()) {
      if (!writer.write(head, end)) return false;
      head.release();
      oldest = (oldest + 1) % jobs.size();
      --busy;
    } else if (!wait_for_a_command(jobs)) {
      head.lost_its_commands();
    }
  }
  if (!writer.close(end)) return false;
  scan_done(run, list);
  return true;
}
