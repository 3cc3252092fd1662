#include "results_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "interrupt.h"
#include "read_line.h"
#include "safe_files.h"
#include "whole_file.h"

int verbose = 0;

namespace {
/// The last-file record follows at most this far behind the results: a
/// resume cuts whatever was written for files after the one it names, so a
/// kill doubles nothing either way, and a record replaced after every small
/// file would cost more than its scan.
constexpr std::chrono::milliseconds record_interval{100};

/// Calls each for every line a search found, from memory or from its file;
/// a file that cannot be read holds nothing. False when each does.
template <typename Each>
bool each_found_line(const file_outcome& outcome, pattern_set set, Each each) {
  if (outcome.found_in[set].empty()) {
    for (std::string_view rest = outcome.found[set]; !rest.empty();)
      if (!each(std::string(take_line(rest)))) return false;
    return true;
  }
  FILE* in = fopen_no_follow(outcome.found_in[set], "r");
  if (!in) return true;
  bool going = true;
  for (std::string line; going && read_line(in, line);) going = each(line);
  fclose(in);
  return going;
}

/// The lines of the work file that the ignore patterns drop. The patterns
/// saw the line's text, as in the source, so that anchors work.
std::unordered_set<long> ignored_numbers(const file_outcome& outcome) {
  std::unordered_set<long> numbers;
  each_found_line(outcome, ignore, [&](const std::string& line) {
    numbers.insert(results_format::result_number(line));
    return true;
  });
  return numbers;
}

/// Written in pieces of this size at most: a file's hits are never held
/// whole. A piece that fails is taken back with the rest of the file's.
constexpr size_t piece_size = 1 << 16;

/// One file's hits under its header; the header comes first when verbose,
/// or with the first hit.
bool write_hits(const file_outcome& outcome, pattern_set set, const std::unordered_set<long>& ignored,
                appended_file& out, results_format::level which, run_end* end) {
  std::string part;
  bool headed = false;
  if (verbose) part = results_format::header(which, outcome.path), headed = true;
  const bool written = each_found_line(outcome, set, [&](const std::string& line) {
    if (ignored.contains(results_format::result_number(line))) return true;
    if (!headed) part = results_format::header(which, outcome.path), headed = true;
    part += line;
    part += '\n';
    if (part.size() < piece_size) return true;
    const bool put = out.put(part, end);
    part.clear();
    return put;
  });
  return written && (part.empty() || out.put(part, end));
}

/// Replaces the record in one step, so that a kill leaves the old or the new
/// record and never an empty one. A record that cannot be opened is only
/// warned of (the next run then does this file again); one that cannot be
/// written ends the run.
bool record_text(const std::string& record, const std::string& text, run_end* end) {
  const std::string fresh = replacement_of(record);
  interrupt::add_temporary(fresh.c_str());
  const replaced how = replace_in_one_step(record.c_str(), fresh.c_str(), text);
  const int error = errno;
  interrupt::remove_temporary(fresh.c_str());
  if (how == replaced::not_opened) {
    fprintf(stderr, "Warning:  Error opening %s for writing.\n", record.c_str());
    return true;
  }
  return how == replaced::yes || cannot_write(end, record, error);
}

bool record_last_file(const std::string& record, const std::string& path, run_end* end) {
  return record_text(record, path + "\n", end);
}

std::string command_failure(const char* doing, const file_outcome& outcome) {
  if (outcome.failed_status < 0)
    return message("\nCannot %s %s: %s could not be started.  Terminating...\n", doing, outcome.path.c_str(),
                   outcome.failed_command.c_str());
  return message("\nCannot %s %s: %s ended with status %d.  Terminating...\n", doing, outcome.path.c_str(),
                 outcome.failed_command.c_str(), outcome.failed_status);
}
}  // namespace

bool record_no_file_yet(const std::string& record, run_end* end) { return record_text(record, "", end); }

appended_file::~appended_file() {
  if (fd_ >= 0) ::close(fd_);
}

bool appended_file::open(run_end* end) {
  fd_ = open_no_follow(path_, O_WRONLY | O_CREAT | O_APPEND);
  struct stat st;
  if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = st.st_size;
  return fd_ >= 0 || end_run(end, 2, message("Error opening %s for appending.  Terminating...\n", path_.c_str()));
}

bool appended_file::put(const std::string& text, run_end* end) {
  if (!write_all(fd_, text)) {
    // What went in is not known for certain: the size is asked again.
    size_ = -1;
    return cannot_write(end, path_, errno);
  }
  if (size_ >= 0) size_ += static_cast<off_t>(text.size());
  return true;
}

off_t appended_file::size() const {
  if (size_ >= 0) return size_;
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_size : -1;
}

bool appended_file::cut_back(off_t size) {
  if (size < 0 || ftruncate(fd_, size) != 0) return false;
  size_ = size;
  return true;
}

bool appended_file::close(run_end* end) {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 || cannot_write(end, path_, errno);
}

results_writer::results_writer(const scan_run& run, int count)
    : run_(run),
      remaining_(count),
      skipped_(run.state_path[skipped_list]),
      primary_(run.state_path[primary_results]),
      secondary_(run.state_path[secondary_results]),
      fresh_record_(replacement_of(run.state_path[last_file])) {}

results_writer::~results_writer() { interrupt::set_record(nullptr, nullptr); }

bool results_writer::open(run_end* end) {
  interrupt::set_record(run_.state_path[last_file].c_str(), fresh_record_.c_str());
  return skipped_.open(end) && primary_.open(end) && secondary_.open(end);
}

bool results_writer::write(const file_outcome& outcome, run_end* end) {
  fprintf(stderr, "\rFiles remaining = %d    ", remaining_--);
  const off_t sizes[] = {skipped_.size(), primary_.size(), secondary_.size()};
  if (!write_parts(outcome, end)) {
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
  unrecorded_ = outcome.path;
  interrupt::publish_last(outcome.path);
  return clock::now() - recorded_at_ < record_interval || record(end);
}

bool results_writer::close(run_end* end) {
  return record(end) && skipped_.close(end) && primary_.close(end) && secondary_.close(end);
}

bool results_writer::write_parts(const file_outcome& outcome, run_end* end) {
  using state = file_outcome::state;
  switch (outcome.at) {
    case state::unreadable:
      fprintf(stderr, "\nWarning:  Cannot read %s: %s.  Listed as skipped.\n", outcome.path.c_str(),
              outcome.reason.c_str());
      return skipped_.put(outcome.path + "\n", end);
    case state::over_limit:
      fprintf(stderr, "\nWarning:  %s is left out: the preprocessor exceeded %s.\n", outcome.path.c_str(),
              outcome.reason.c_str());
      [[fallthrough]];
    case state::skipped_for_type:
      return skipped_.put(outcome.path + "\n", end);
    case state::type_test_failed:
      return end_run(end, 2, command_failure("test the type of", outcome));
    case state::not_preprocessed:
      return end_run(
          end, 2,
          message("\nCannot process file %s.  Cannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n",
                  outcome.path.c_str()));
    case state::search_not_started:
      return end_run(end, 2,
                     "Problem encountered with configuration/results files during egrep.\n"
                     "Check files and restart.  Terminating...\n");
    case state::search_failed:
      return end_run(end, 2, command_failure("search", outcome));
    case state::searched:
      break;
  }
  const std::unordered_set<long> ignored = ignored_numbers(outcome);
  return write_hits(outcome, primary, ignored, primary_, results_format::level::primary, end) &&
         write_hits(outcome, secondary, ignored, secondary_, results_format::level::secondary, end);
}

bool results_writer::record(run_end* end) {
  if (unrecorded_.empty()) return true;
  const bool recorded = record_last_file(run_.state_path[last_file], unrecorded_, end);
  unrecorded_.clear();
  recorded_at_ = clock::now();
  return recorded;
}
