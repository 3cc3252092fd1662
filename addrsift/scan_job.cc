#include "scan_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "cpp_limits.h"
#include "family_context.h"
#include "local_hits.h"
#include "number_context.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"
#include "vocabulary.h"
#include "whole_file.h"

namespace {

bool empty_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

/// The name of the work file of a job; the others of the job add a suffix.
std::string work_file_name(int job) {
  std::string name = std::string(work_file_prefix) + std::to_string(getpid());
  return job > 0 ? name + "." + std::to_string(job) : name;
}

/// Appends a job's own file (a search's, the work text) to text; false
/// when it cannot be read.
bool read_job_file(const std::string& path, std::string* text) {
  const int fd = open_no_follow(path, O_RDONLY);
  const bool read = fd >= 0 && read_all(fd, text);
  if (fd >= 0) close(fd);
  return read;
}

bool create_or_end(temporary_file& file, const std::string& path, run_end* end) {
  return file.create(path) ||
         end_run(end, 2, message("Cannot create work file %s: %s.  Terminating...\n", path.c_str(), strerror(errno)));
}
}  // namespace

bool create_work_file(scan_run& run, run_end* end) { return create_or_end(run.work_file, work_file_name(0), end); }

scan_job::scan_job(const scan_run& run, int number) : run_(run), number_(number), work_(&run.work_file) {}

bool scan_job::create_files(run_end* end) {
  const std::string base = work_file_name(number_);
  if (number_ > 0) {
    if (!create_or_end(own_work_, base, end)) return false;
    work_ = &own_work_;
  }
  return create_or_end(primary_, base + ".primary", end) && create_or_end(secondary_, base + ".secondary", end) &&
         create_or_end(ignored_, base + ".ignored", end) && create_or_end(statuses_, base + ".status", end);
}

void scan_job::begin(const std::string& path) {
  source_file source;
  std::string why;
  if (!source.open(path, &why)) {
    outcome_.path = path;
    outcome_.reason = why;
    return finish(file_outcome::state::unreadable);
  }
  begin(path, std::move(source));
}

void scan_job::begin(const std::string& path, source_file source) {
  outcome_.path = path;
  running_ = true;
  source_ = std::move(source);
  type_test();
}

void scan_job::finish(file_outcome::state at) {
  outcome_.at = at;
  running_ = false;
}

void scan_job::fail(file_outcome::state how, const std::string& command, int status) {
  outcome_.failed_command = command;
  outcome_.failed_status = status;
  finish(how);
}

void scan_job::type_test() {
  // The skip-type patterns see the description of the contents, never the
  // path, so that a file named database.c is not taken for data. file reads
  // the open file on its standard input, as every command of the job does.
  type_test_stages_ = shell::type_test_stages("-", run_.config_copy[skip_type]);
  type_test_ =
      source_.rewind() ? shell::start(shell::pipeline(type_test_stages_, statuses_.path()), -1, source_.fd()) : -1;
  if (type_test_ < 0)
    fail(file_outcome::state::type_test_failed, type_test_stages_[0] + " | " + type_test_stages_[1], -1);
}

void scan_job::type_test_ended() {
  const std::vector<int> status = shell::pipeline_statuses(statuses_.path(), 2);
  // file may see egrep go once it matched.
  const bool described = status[0] == 0 || (status[0] == 128 + SIGPIPE && status[1] == 0);
  if (!described)
    fail(file_outcome::state::type_test_failed, type_test_stages_[0], status[0]);
  else if (status[1] == 0)
    finish(file_outcome::state::skipped_for_type);
  else if (status[1] == 1)
    check_file();
  else
    fail(file_outcome::state::type_test_failed, type_test_stages_[1], status[1]);
}

void scan_job::check_file() {
  preprocessing_ = shell::preprocess_stages("-", tools::preprocessor(), work_->path(), run_.definitions,
                                            run_.recommended ? tools::own_cpp_path() : "");
  const std::string command = shell::pipeline(preprocessing_.all, statuses_.path());
  preprocess_ = source_.rewind() ? shell::start(command, -1, source_.fd()) : -1;
  if (preprocess_ < 0) finish(file_outcome::state::not_preprocessed);
}

void scan_job::preprocess_ended() {
  const std::vector<int> statuses = shell::pipeline_statuses(statuses_.path(), preprocessing_.all.size());
  // Our own preprocessor names a limit it reached by its status.
  if (tools::preprocessor() != tools::system_cpp) {
    if (const limit_hit hit = hit_of_status(statuses[preprocessing_.cpp]); hit != limit_hit::none) {
      outcome_.reason = row_of(hit)->text;
      return finish(file_outcome::state::over_limit);
    }
  }
  // Any stage may fail, not only the last, whose status is the shell's.
  for (int status : statuses)
    if (status != 0) return finish(file_outcome::state::not_preprocessed);
  // The two searches read the work file side by side; the ignore search
  // runs only when they found something it could drop.
  searches_[primary] = search(primary, primary_);
  searches_[secondary] = search(secondary, secondary_);
  searches_left_ = (searches_[primary] >= 0) + (searches_[secondary] >= 0);
  if (searches_left_ < 2) search_failure_ = file_outcome::state::search_not_started;
  if (searches_left_ == 0) searches_done();
}

pid_t scan_job::search(pattern_set set, const temporary_file& into) {
  shell::words command{tools::egrep, "-n", "-f", run_.config_copy[set]};
  // -S searches the names the project gives its IPv4 things with the primary patterns.
  if (set == primary && run_.recommended) command.insert(command.end(), {"-f", learned_patterns_path(run_)});
  command.push_back(work_->path());
  search_commands_[set].clear();
  for (const std::string& word : command)
    search_commands_[set] += (search_commands_[set].empty() ? "" : " ") + shell::quote(word);
  const int out = open_no_follow(into.path(), O_WRONLY | O_TRUNC);
  if (out < 0) return -1;
  const pid_t pid = shell::start(command, out);
  close(out);
  return pid;
}

pid_t scan_job::a_command() const {
  for (pid_t pid : {type_test_, preprocess_, searches_[ignore], searches_[primary], searches_[secondary]})
    if (pid > 0) return pid;
  return -1;
}

bool scan_job::command_ended(pid_t pid, int raw_status) {
  if (pid == type_test_) {
    type_test_ = -1;
    type_test_ended();
    return true;
  }
  if (pid == preprocess_) {
    preprocess_ = -1;
    preprocess_ended();
    return true;
  }
  for (pattern_set set : {ignore, primary, secondary}) {
    if (searches_[set] != pid) continue;
    const int status = shell::ended(raw_status);
    searches_[set] = -1;
    // 1 is no line found; more is egrep's failure, which would pass for none.
    if (status > 1 && search_failure_ == file_outcome::state::searched) {
      search_failure_ = file_outcome::state::search_failed;
      outcome_.failed_command = search_commands_[set];
      outcome_.failed_status = status;
    }
    if (set == ignore)
      searches_done();
    else if (--searches_left_ == 0)
      start_ignore_search();
    return true;
  }
  return false;
}

void scan_job::recommended_hits() {
  // A search file that cannot be read counts as one where nothing was found.
  std::string primary, text, secondary;
  if (!read_job_file(primary_.path(), &primary)) return;
  if (run_.numbers && !run_.numbers->keeps(primary)) {
    primary.clear();
    truncate(primary_.path().c_str(), 0);
  }
  const bool locals = run_.locals && !run_.locals->empty();
  if ((primary.empty() && !locals) || !read_job_file(work_->path(), &text) ||
      !read_job_file(secondary_.path(), &secondary))
    return;
  const std::string before = secondary;
  if (run_.families) {
    const size_t found = primary.size();
    run_.families->settle(text, &primary, &secondary);
    if (primary.size() != found) write_whole_file(primary_.path(), primary);
  }
  if (locals) run_.locals->add_hits(outcome_.path, text, primary, &secondary);
  if (secondary != before) write_whole_file(secondary_.path(), secondary);
}

void scan_job::start_ignore_search() {
  // The hits -S adds are hits the ignore patterns may drop, as any other.
  if (search_failure_ == file_outcome::state::searched && run_.recommended) recommended_hits();
  if (search_failure_ != file_outcome::state::searched ||
      (empty_file(primary_.path()) && empty_file(secondary_.path()))) {
    truncate(ignored_.path().c_str(), 0);
    return searches_done();
  }
  searches_[ignore] = search(ignore, ignored_);
  if (searches_[ignore] < 0) {
    search_failure_ = file_outcome::state::search_not_started;
    searches_done();
  }
}

void scan_job::searches_done() { finish(search_failure_); }

const temporary_file& scan_job::search_file(pattern_set set) const {
  return set == primary ? primary_ : set == secondary ? secondary_ : ignored_;
}

file_outcome scan_job::hand_over() {
  // What a search found is read only for a file whose hits are written, by
  // the writer, before the job starts on another file; a search file that
  // cannot be read counts as one where nothing was found.
  if (outcome_.at == file_outcome::state::searched) {
    for (pattern_set set : {primary, secondary, ignore}) outcome_.found_in[set] = search_file(set).path();
  }
  file_outcome handed = std::move(outcome_);
  outcome_ = {};
  source_.close();
  running_ = false;
  search_failure_ = file_outcome::state::searched;
  return handed;
}
