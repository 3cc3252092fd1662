#include "file_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "interrupt.h"
#include "paths.h"
#include "read_line.h"
#include "results_trim.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"

namespace {
/// The files of this run's base, as find would name them, so that a base
/// inside the searched tree is not scanned.
std::set<std::string> own_files(const scan_run& run) {
  char resolved[PATH_MAX];
  std::string base = realpath(run.results_base.c_str(), resolved) ? resolved : run.results_base;
  std::set<std::string> files;
  for (const std::string& path : run.state_path) {
    std::string name = path.substr(path.rfind('/'));
    files.insert(base + "/results" + name);
    files.insert(replacement_of(base + "/results" + name));
  }
  for (const std::string& path : run.config_copy) files.insert(base + "/config" + path.substr(path.rfind('/')));
  return files;
}

bool under_sccs(const scan_run& run, const std::string& path) {
  size_t root_length = run.search_root == "/" ? 0 : run.search_root.size();
  std::string below = path.substr(std::min(path.size(), root_length));
  return below.find("/SCCS/") != std::string::npos;
}

/// True when the path may go on the list; a name that cannot be one line of
/// it is left out with a word to the user.
bool listable(const scan_run& run, const std::set<std::string>& own, const std::string& path) {
  if (path.find('\n') != std::string::npos) {
    fprintf(stderr, "Warning:  %s is left out: its name holds a newline.\n", escaped(path).c_str());
    return false;
  }
  return !own.contains(path) && !under_sccs(run, path);
}

/// Writes the candidate paths, one per line, into the work file.
bool build_raw_list(const scan_run& run, run_end* end) {
  const std::set<std::string> own = own_files(run);
  FILE* out = fopen_no_follow(run.work_file.path(), "w");
  if (!out) return cannot_access(end, run.work_file.path());
  int error = 0;
  auto add = [&](const std::string& path) {
    if (listable(run, own, path) && fprintf(out, "%s\n", path.c_str()) < 0 && error == 0) error = errno;
  };
  if (run.single_file) {
    add(run.search_target);
  } else {
    fprintf(stderr, "Generating list of files...\n");
    shell::pipe_reader found({tools::find, run.search_root, "-type", "f", "-print0"});
    for (std::string path; found.read_record(path, '\0');) add(path);
    found.close();
  }
  // A list cut short by a full disk would pass for a whole one.
  if (fflush(out) != 0 && error == 0) error = errno;
  if (fclose(out) != 0 && error == 0) error = errno;
  return error == 0 || cannot_write(end, run.work_file.path(), error);
}

/// Runs egrep over the raw list into one of the base's files. The lines
/// pass through this program, so that a failed write is known and said.
bool split_into(const std::string& target, const std::vector<std::string>& egrep_args, run_end* end) {
  FILE* out = fopen_no_follow(target, "w");
  if (!out) return cannot_access(end, target);
  shell::words command = {tools::egrep};
  command.insert(command.end(), egrep_args.begin(), egrep_args.end());
  shell::pipe_reader egrep(command);
  int error = 0;
  for (std::string line; egrep.read_record(line, '\n');)
    if (fprintf(out, "%s\n", line.c_str()) < 0 && error == 0) error = errno;
  const int status = egrep.close();
  if (fflush(out) != 0 && error == 0) error = errno;
  if (fclose(out) != 0 && error == 0) error = errno;
  if (error != 0) return cannot_write(end, target, error);
  // 1 is no line selected; anything else is egrep's failure.
  if (status == 0 || status == 1) return true;
  std::string text;
  for (const std::string& word : command) text += (text.empty() ? "" : " ") + shell::quote(word);
  return end_run(
      end, 2,
      message("\nCannot build the file list: %s ended with status %d.  Terminating...\n", text.c_str(), status));
}

/// The paths without a skip-extension match form the file list, the others
/// start the skip list. The list appears whole or not at all: a list cut
/// short by a kill would be taken for a whole one by the next run.
bool split_raw_list(const scan_run& run, run_end* end) {
  const std::string& patterns = run.config_copy[skip_extension];
  const std::string& work = run.work_file.path();
  const std::string& list = run.state_path[all_files];
  const std::string fresh = replacement_of(list);
  interrupt::add_temporary(fresh.c_str());
  const bool split = split_into(run.state_path[skipped_list], {"-f", patterns, work}, end) &&
                     split_into(fresh, {"-v", "-f", patterns, work}, end);
  const bool renamed = split && rename(fresh.c_str(), list.c_str()) == 0;
  if (!renamed) unlink(fresh.c_str());
  interrupt::remove_temporary(fresh.c_str());
  return renamed || (split && cannot_access(end, list));
}

int count_lines(FILE* stream) {
  int count = 0;
  std::string line;
  while (read_line(stream, line)) ++count;
  rewind(stream);
  return count;
}

enum class position { after_last, from_start, at_end };

/// Moves just past the list line named in the last-file record and leaves
/// in count the lines after it; at the end (count 0) when no line is named.
/// An empty record is that of no file yet: the list stays at its start.
position position_after_last(FILE* stream, int& count, const std::string& record_path) {
  FILE* record = fopen_no_follow(record_path, "r");
  std::string last, line;
  bool last_ended = false, line_ended = false;
  const bool has_last = record && read_line(record, last, &last_ended);
  const bool no_file_yet = record && !has_last && !ferror(record) && ftell(record) == 0;
  if (record) fclose(record);
  if (no_file_yet) return position::from_start;
  while (read_line(stream, line, &line_ended)) {
    --count;
    if (has_last && line == last && line_ended == last_ended) return position::after_last;
  }
  count = 0;
  return position::at_end;
}
}  // namespace

bool open_file_list(const scan_run& run, file_list* list, run_end* end) {
  const std::string& list_path = run.state_path[all_files];
  const bool continuing = path_exists(list_path);
  if (continuing) {
    fprintf(stderr, "Continuing from last file looked at...");
  } else if (!build_raw_list(run, end) || !split_raw_list(run, end)) {
    return false;
  }
  list->stream = fopen_no_follow(list_path, "r");
  if (!list->stream) {
    return end_run(end, 2,
                   message("Cannot open %s for reading: %s.  Terminating...\n", list_path.c_str(), strerror(errno)));
  }
  list->count = count_lines(list->stream);
  // Positioned after the last file handled, the scan goes on without a word.
  const bool positioned = continuing && path_exists(run.state_path[last_file]) &&
                          position_after_last(list->stream, list->count, run.state_path[last_file]) ==
                              position::after_last;
  if (list->count > 0 && !drop_unfinished(run, list->stream, end)) return false;
  if (positioned) return true;
  if (list->count == 0) {
    fprintf(stderr, "Done\nResults are in: \n   %s \n   %s \n", run.state_path[primary_results].c_str(),
            run.state_path[secondary_results].c_str());
    list->nothing_to_scan = true;
    return true;
  }
  fprintf(stderr, "\nStart searching %d files...\n", list->count);
  return true;
}
