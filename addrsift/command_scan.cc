/*
 * Drives listed files through a ring of jobs. Each ended command is passed to the job that owns
 * it, and a job that finishes early keeps its outcome until the older ones are handed over. A
 * single open file can instead go through the first job, outside the ring's counters, which needs
 * at least one job and an idle ring.
 */
#include "command_scan.h"

#include <sys/wait.h>

#include <cerrno>

#include "read_line.h"

command_scan::command_scan(const scan_run& run, int job_count) {
  for (int i = 0; i < job_count; ++i) jobs_.push_back(std::make_unique<scan_job>(run, i));
}

bool command_scan::create_files(run_end* end) {
  for (auto& job : jobs_)
    if (!job->create_files(end)) return false;
  return true;
}

bool command_scan::wait_for_a_command() {
  int raw;
  pid_t pid;
  while ((pid = waitpid(-1, &raw, 0)) < 0)
    if (errno != EINTR) return false;
  for (auto& job : jobs_)
    if (job->command_ended(pid, raw)) break;
  return true;
}

bool command_scan::next(FILE* list, file_outcome* outcome) {
  for (;;) {
    std::string path;
    // The free slot is tested first, so no line is read that no job could take.
    while (busy_ < jobs_.size() && more_ && (more_ = read_line(list, path))) {
      jobs_[next_free_]->begin(path);
      next_free_ = (next_free_ + 1) % jobs_.size();
      ++busy_;
    }
    if (busy_ == 0) return false;
    scan_job& head = *jobs_[oldest_];
    if (head.finished()) {
      *outcome = head.hand_over();
      oldest_ = (oldest_ + 1) % jobs_.size();
      --busy_;
      return true;
    }
    if (!wait_for_a_command()) head.lost_its_commands();
  }
}

file_outcome command_scan::scan(const std::string& path, source_file source) {
  scan_job& job = *jobs_.front();
  job.begin(path, std::move(source));
  while (!job.finished()) {
    // Never waitpid(-1): the built-in engine's workers wait for their own.
    const pid_t pid = job.a_command();
    int raw;
    pid_t waited = -1;
    // Having no command to wait for ends like a failed wait, with waited still -1.
    while (pid > 0 && (waited = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
      job.lost_its_commands();
      break;
    }
    job.command_ended(pid, raw);
  }
  return job.hand_over();
}
