#include "scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "interrupt.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"

namespace {
constexpr const char* primary_header = "\n\n****************************\n%s\n****************************\n";
constexpr const char* secondary_header = "****************************\n%s\n****************************\n";

/// Keeps include and conditional lines as text through the preprocessor, and
/// writes its output, less the first line, to the work file.
std::string preprocess_command(const std::string& path, const std::string& work_file) {
  const std::string sed = tools::sed;
  return sed + " -e 's/#.*include/_#_include/' -e 's/#.*end/_#_end/' -e 's/#.*if/_#_if/' -e 's/#.*else/_#_else/' " +
         shell::quote(path) + " | " + tools::preprocessor_command() + " 2>&1 | " + sed +
         " -e 's/_#_include/#include/' -e 's/_#_end/#end/' -e 's/_#_if/#if/' -e 's/_#_else/#else/' | " + sed + " -e " +
         shell::quote("2,$w " + work_file) + " > /dev/null 2>&1";
}

[[noreturn]] void fail_search() {
  fprintf(stderr, "Problem encountered with configuration/results files during egrep.\n");
  fprintf(stderr, "Check files and restart.  Terminating...\n");
  throw run_end{2};
}

/// The line number egrep -n put before a line, or 0.
long number_of(const std::string& line) { return strtol(line.c_str(), nullptr, 10); }

/// The lines of the work file that the ignore patterns drop. The patterns see
/// the line's text, as in the source, so that anchors work.
struct ignored_lines {
  std::unordered_set<long> numbers;
  bool failed = false;  // egrep could not search: no results, as a failed filter gives none
};

ignored_lines find_ignored(const std::string& ignore_patterns, const std::string& work_file) {
  ignored_lines ignored;
  shell::pipe_reader matches(shell::words{tools::egrep, "-n", "-f", ignore_patterns, work_file});
  if (!matches.started()) fail_search();
  for (std::string line; matches.read_record(line, '\n');) ignored.numbers.insert(number_of(line));
  ignored.failed = matches.close() > 1;
  return ignored;
}

void search(const std::string& path, const std::string& patterns, const ignored_lines& ignored,
            const std::string& work_file, FILE* out, const char* header) {
  bool header_pending = true;
  auto write_header = [&] {
    fprintf(out, header, path.c_str());
    fflush(out);
    header_pending = false;
  };
  if (verbose) write_header();
  shell::pipe_reader results(shell::words{tools::egrep, "-n", "-f", patterns, work_file});
  if (!results.started()) fail_search();
  for (std::string line; results.read_record(line, '\n');) {
    if (ignored.failed || ignored.numbers.contains(number_of(line))) continue;
    if (header_pending) write_header();
    fputs(line.c_str(), out);
    fputc('\n', out);
    fflush(out);
  }
  results.close();
}

FILE* open_for_appending(const std::string& path) {
  FILE* stream = fopen_no_follow(path, "a");
  if (!stream) {
    fprintf(stderr, "Error opening %s for appending.  Terminating...\n", path.c_str());
    throw run_end{2};
  }
  return stream;
}

/// The skip-type patterns see the description of the contents, never the
/// path, so that a file named database.c is not taken for data.
bool skipped_for_type(const std::string& path, const std::string& type_patterns) {
  return shell::run(std::string(tools::file) + " -b " + shell::quote(path) + " |" + tools::egrep + " -f " +
                    shell::quote(type_patterns) + " >/dev/null 2>&1") == 0;
}

/// Empty when the file can be read as a source file; otherwise why not. A
/// fifo or device put in a file's place would hang or mislead the commands.
std::string unreadable_reason(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return strerror(errno);
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? std::string() : "not a regular file";
}

/// Replaces the record in one step, so that a kill leaves the old or the new
/// record and never an empty one.
void record_last_file(const std::string& record, const std::string& path) {
  const std::string fresh = replacement_of(record);
  unlink(fresh.c_str());
  interrupt::add_temporary(fresh.c_str());
  int fd = open_no_follow(fresh, O_WRONLY | O_CREAT | O_EXCL);
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "w");
  bool written = out && fprintf(out, "%s\n", path.c_str()) >= 0 && fflush(out) == 0;
  if (out && fclose(out) != 0) written = false;
  if (!written || rename(fresh.c_str(), record.c_str()) != 0) {
    unlink(fresh.c_str());
    fprintf(stderr, "Warning:  Error opening %s for writing.\n", record.c_str());
  }
  interrupt::remove_temporary(fresh.c_str());
}
}  // namespace

int check_file(const std::string& path, const std::string& ignore_patterns, const std::string& primary_patterns,
               const std::string& secondary_patterns, FILE* primary_out, FILE* secondary_out,
               const std::string& work_file) {
  if (shell::run(preprocess_command(path, work_file)) != 0) return 1;
  const ignored_lines ignored = find_ignored(ignore_patterns, work_file);
  search(path, primary_patterns, ignored, work_file, primary_out, primary_header);
  search(path, secondary_patterns, ignored, work_file, secondary_out, secondary_header);
  return 0;
}

int scan_files(const scan_run& run, file_list list) {
  FILE* skipped = open_for_appending(run.state_path[skipped_list]);
  FILE* primary_out = open_for_appending(run.state_path[primary_results]);
  FILE* secondary_out = open_for_appending(run.state_path[secondary_results]);
  int remaining = list.count;
  for (std::string path; read_line(list.stream, path);) {
    fprintf(stderr, "\rFiles remaining = %d    ", remaining--);
    std::string unreadable = unreadable_reason(path);
    if (!unreadable.empty())
      fprintf(stderr, "\nWarning:  Cannot read %s: %s.  Listed as skipped.\n", path.c_str(), unreadable.c_str());
    if (!unreadable.empty() || skipped_for_type(path, run.config_copy[skip_type])) {
      fprintf(skipped, "%s\n", path.c_str());
      // Flushed before the record moves on, so a resume never loses the entry.
      fflush(skipped);
    } else if (check_file(path, run.config_copy[ignore], run.config_copy[primary], run.config_copy[secondary],
                          primary_out, secondary_out, run.work_file.path()) != 0) {
      fprintf(stderr,
              "\nCannot process file %s.  Cannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n",
              path.c_str());
      throw run_end{2};
    }
    record_last_file(run.state_path[last_file], path);
  }
  fprintf(stderr, "\rDone%54s\n", "");
  fprintf(stderr, "Result are in: \n   %s \n   %s \n", run.state_path[primary_results].c_str(),
          run.state_path[secondary_results].c_str());
  fclose(skipped);
  fclose(list.stream);
  fclose(primary_out);
  fclose(secondary_out);
  return 0;
}
