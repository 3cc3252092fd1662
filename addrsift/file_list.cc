#include "file_list.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"
#include "shell.h"
#include "tools.h"

namespace {
int open_exclusive(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string egrep_stage(const std::string& options, const std::string& pattern) {
  return std::string(tools::egrep) + " " + options + " " + shell::quote(pattern);
}

void build_raw_list(const scan_run& run) {
  std::string command;
  if (run.single_file) {
    // printf, unlike the shell's echo, never reads escapes in the path.
    command = "printf '%s\\n' " + shell::quote(run.search_target) + " | ";
  } else {
    fprintf(stderr, "Generating list of files...\n");
    command = std::string(tools::find) + " " + shell::quote(run.search_root) + " -type f -print | " +
              egrep_stage("-v", "(SCCS|" + run.state_path[all_files] + ")") + " | ";
  }
  // A results base inside the searched tree is not scanned.
  for (const std::string& path : run.state_path) command += egrep_stage("-v", path.substr(path.rfind('/') + 1)) + " | ";
  for (int set = 0; set < pattern_set_count; ++set) {
    command += egrep_stage("-v", pattern_sets[set].config_name);
    command += set + 1 < pattern_set_count ? " | " : " > " + shell::quote(run.work_file);
  }
  shell::run(command);
}

void split_raw_list(const scan_run& run) {
  std::string patterns = shell::quote(run.config_copy[skip_extension]);
  std::string work = shell::quote(run.work_file);
  const std::string& list = run.state_path[all_files];
  const std::string& skipped = run.state_path[skipped_list];
  execute_verify_path(list, std::string(tools::egrep) + " -v -f " + patterns + " " + work + " > " + shell::quote(list),
                      6);
  execute_verify_path(skipped,
                      std::string(tools::egrep) + " -f " + patterns + " " + work + " > " + shell::quote(skipped), 6);
}

FILE* open_list(const std::string& path) {
  FILE* stream = fopen(path.c_str(), "r");
  if (!stream) {
    fprintf(stderr, "Cannot open %s for reading: %s.  Terminating...\n", path.c_str(), strerror(errno));
    exit(2);
  }
  return stream;
}

int count_lines(FILE* stream) {
  int count = 0;
  std::string line;
  while (read_line(stream, line)) ++count;
  rewind(stream);
  return count;
}

/// Moves just past the list line named in the last-file record and leaves
/// in count the lines after it; false (count 0) when no line is named.
bool position_after_last(FILE* stream, int& count, const std::string& record_path) {
  FILE* record = fopen(record_path.c_str(), "r");
  std::string last, line;
  bool last_ended = false, line_ended = false;
  bool has_last = record && read_line(record, last, &last_ended);
  if (record) fclose(record);
  while (read_line(stream, line, &line_ended)) {
    --count;
    if (has_last && line == last && line_ended == last_ended) return true;
  }
  count = 0;
  return false;
}
}  // namespace

bool read_line(FILE* stream, std::string& line, bool* had_line_end) {
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t n = getline(&buf, &cap, stream);
  bool ok = n > 0;
  if (ok) {
    line.assign(buf, static_cast<size_t>(n));
    bool ended = line.back() == '\n';
    if (ended) line.pop_back();
    if (had_line_end) *had_line_end = ended;
  }
  free(buf);
  return ok;
}

void create_work_file(scan_run& run) {
  run.work_file = "/tmp/.ipv6.dir.out." + std::to_string(getpid());
  int fd = open_exclusive(run.work_file);
  struct stat st;
  // A file of ours left by an earlier run with the same process id may go.
  if (fd < 0 && errno == EEXIST && lstat(run.work_file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == getuid() && unlink(run.work_file.c_str()) == 0)
    fd = open_exclusive(run.work_file);
  if (fd < 0) {
    fprintf(stderr, "Cannot create work file %s: %s.  Terminating...\n", run.work_file.c_str(), strerror(errno));
    exit(2);
  }
  close(fd);
}

void remove_work_file(const scan_run& run) {
  if (!run.work_file.empty()) unlink(run.work_file.c_str());
}

file_list open_file_list(const scan_run& run) {
  file_list list;
  const std::string& list_path = run.state_path[all_files];
  const bool continuing = path_exists(list_path);
  if (continuing) {
    fprintf(stderr, "Continuing from last file looked at...");
  } else {
    build_raw_list(run);
    split_raw_list(run);
  }
  list.stream = open_list(list_path);
  list.count = count_lines(list.stream);
  // Positioned after the last file handled, the scan goes on without a word.
  if (continuing && path_exists(run.state_path[last_file]) &&
      position_after_last(list.stream, list.count, run.state_path[last_file]))
    return list;
  if (list.count == 0) {
    fprintf(stderr, "Done\nResults are in: \n   %s \n   %s \n", run.state_path[primary_results].c_str(),
            run.state_path[secondary_results].c_str());
    remove_work_file(run);
    exit(0);
  }
  fprintf(stderr, "\nStart searching %d files...\n", list.count);
  return list;
}
