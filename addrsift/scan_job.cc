#include "scan_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "cpp_limits.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"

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
    path_ = path;
    state_ = outcome::unreadable;
    why_left_out_ = why;
    return;
  }
  begin(path, std::move(source));
}

void scan_job::begin(const std::string& path, source_file source) {
  path_ = path;
  state_ = outcome::running;
  why_left_out_.clear();
  source_ = std::move(source);
  type_test();
}

void scan_job::type_test() {
  // The skip-type patterns see the description of the contents, never the
  // path, so that a file named database.c is not taken for data. file reads
  // the open file on its standard input, as every command of the job does.
  type_test_stages_ = shell::type_test_stages("-", run_.config_copy[skip_type]);
  type_test_ =
      source_.rewind() ? shell::start(shell::pipeline(type_test_stages_, statuses_.path()), -1, source_.fd()) : -1;
  if (type_test_ < 0) fail(outcome::type_test_failed, type_test_stages_[0] + " | " + type_test_stages_[1], -1);
}

void scan_job::fail(outcome how, const std::string& command, int status) {
  state_ = how;
  failed_command_ = command;
  failed_status_ = status;
}

void scan_job::type_test_ended() {
  const std::vector<int> status = shell::pipeline_statuses(statuses_.path(), 2);
  // file may see egrep go once it matched.
  const bool described = status[0] == 0 || (status[0] == 128 + SIGPIPE && status[1] == 0);
  if (!described)
    fail(outcome::type_test_failed, type_test_stages_[0], status[0]);
  else if (status[1] == 0)
    state_ = outcome::skipped_for_type;
  else if (status[1] == 1)
    check_file();
  else
    fail(outcome::type_test_failed, type_test_stages_[1], status[1]);
}

void scan_job::check_file() {
  const std::string command = shell::pipeline(
      shell::preprocess_stages("-", tools::preprocessor(), work_->path(), run_.definitions), statuses_.path());
  preprocess_ = source_.rewind() ? shell::start(command, -1, source_.fd()) : -1;
  if (preprocess_ < 0) state_ = outcome::not_preprocessed;
}

void scan_job::preprocess_ended() {
  const std::vector<int> statuses = shell::pipeline_statuses(statuses_.path(), 4);
  // Our own preprocessor names a limit it reached by its status.
  if (tools::preprocessor() != tools::system_cpp) {
    if (const limit_hit hit = hit_of_status(statuses[1]); hit != limit_hit::none) {
      state_ = outcome::over_limit;
      why_left_out_ = row_of(hit)->text;
      return;
    }
  }
  // Any stage may fail, not only the last, whose status is the shell's.
  for (int status : statuses) {
    if (status != 0) {
      state_ = outcome::not_preprocessed;
      return;
    }
  }
  // The two searches read the work file side by side; the ignore search
  // runs only when they found something it could drop.
  searches_[1] = search(1, run_.config_copy[primary], primary_);
  searches_[2] = search(2, run_.config_copy[secondary], secondary_);
  searches_left_ = (searches_[1] >= 0) + (searches_[2] >= 0);
  if (searches_left_ < 2) failure_ = outcome::search_not_started;
  if (searches_left_ == 0) searches_done();
}

pid_t scan_job::search(int index, const std::string& patterns, const temporary_file& into) {
  const shell::words command{tools::egrep, "-n", "-f", patterns, work_->path()};
  search_commands_[index].clear();
  for (const std::string& word : command)
    search_commands_[index] += (search_commands_[index].empty() ? "" : " ") + shell::quote(word);
  const int out = open_no_follow(into.path(), O_WRONLY | O_TRUNC);
  if (out < 0) return -1;
  const pid_t pid = shell::start(command, out);
  close(out);
  return pid;
}

pid_t scan_job::a_command() const {
  for (pid_t pid : {type_test_, preprocess_, searches_[0], searches_[1], searches_[2]})
    if (pid > 0) return pid;
  return -1;
}

bool scan_job::command_ended(pid_t pid, int raw_status) {
  if (pid == type_test_) {
    type_test_ = -1;
    shell::ended(pid, raw_status);
    type_test_ended();
  } else if (pid == preprocess_) {
    preprocess_ = -1;
    shell::ended(pid, raw_status);
    preprocess_ended();
  } else {
    int i = 0;
    while (i < 3 && searches_[i] != pid) ++i;
    if (i == 3) return false;
    const int status = shell::ended(pid, raw_status);
    searches_[i] = -1;
    // 1 is no line found; more is egrep's failure, which would pass for none.
    if (status > 1 && failure_ == outcome::running) {
      failure_ = outcome::search_failed;
      failed_command_ = search_commands_[i];
      failed_status_ = status;
    }
    if (i == 0)
      searches_done();
    else if (--searches_left_ == 0)
      start_ignore_search();
  }
  return true;
}

void scan_job::start_ignore_search() {
  if (failure_ != outcome::running || (empty_file(primary_.path()) && empty_file(secondary_.path()))) {
    truncate(ignored_.path().c_str(), 0);
    return searches_done();
  }
  searches_[0] = search(0, run_.config_copy[ignore], ignored_);
  if (searches_[0] < 0) {
    failure_ = outcome::search_not_started;
    searches_done();
  }
}

void scan_job::searches_done() { state_ = failure_ != outcome::running ? failure_ : outcome::searched; }

void scan_job::take(const std::string& path, outcome state, const std::string& why_left_out, std::string primary_hits,
                    std::string secondary_hits, std::string ignored_lines) {
  path_ = path;
  state_ = state;
  why_left_out_ = why_left_out;
  taken_ = true;
  taken_found_[primary] = std::move(primary_hits);
  taken_found_[secondary] = std::move(secondary_hits);
  taken_found_[ignore] = std::move(ignored_lines);
}

const temporary_file& scan_job::search_file(pattern_set search) const {
  return search == primary ? primary_ : search == secondary ? secondary_ : ignored_;
}

std::string scan_job::found(pattern_set search) const {
  if (taken_) return taken_found_[search];
  std::string text;
  if (FILE* in = fopen_no_follow(search_file(search).path(), "r")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
    fclose(in);
  }
  return text;
}

void scan_job::release() {
  path_.clear();
  taken_ = false;
  for (std::string& text : taken_found_) text.clear();
  source_.close();
  state_ = outcome::running;
  failure_ = outcome::running;
  failed_command_.clear();
  failed_status_ = 0;
}
