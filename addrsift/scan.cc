#include "scan.h"

#include <cstdlib>
#include <unistd.h>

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
         " -e 's/_#_include/#include/' -e 's/_#_end/#end/' -e 's/_#_if/#if/' -e 's/_#_else/#else/' | " + sed +
         " -e " + shell::quote("2,$w " + work_file) + " > /dev/null 2>&1";
}

[[noreturn]] void fail_search(const std::string& work_file) {
  fprintf(stderr, "Problem encountered with configuration/results files during egrep.\n");
  fprintf(stderr, "Check files and restart.  Terminating...\n");
  unlink(work_file.c_str());
  exit(2);
}

void search(const std::string& path, const std::string& patterns, const std::string& ignore_patterns,
            const std::string& work_file, FILE* out, const char* header) {
  bool header_pending = true;
  auto write_header = [&] {
    fprintf(out, header, path.c_str());
    fflush(out);
    header_pending = false;
  };
  if (verbose) write_header();
  shell::pipe_reader results(std::string(tools::egrep) + " -n -f " + shell::quote(patterns) + " " +
                             shell::quote(work_file) + " | " + tools::egrep + " -v -f " +
                             shell::quote(ignore_patterns));
  if (!results.started()) fail_search(work_file);
  for (std::string piece; results.read_piece(piece);) {
    if (header_pending) write_header();
    fputs(piece.c_str(), out);
    fflush(out);
  }
  results.close();
}

FILE* open_for_appending(const std::string& path, const scan_run& run) {
  FILE* stream = fopen(path.c_str(), "a");
  if (!stream) {
    fprintf(stderr, "Error opening %s for appending.  Terminating...\n", path.c_str());
    remove_work_file(run);
    exit(2);
  }
  return stream;
}

bool skipped_for_type(const std::string& path, const std::string& type_patterns) {
  return shell::run(std::string(tools::file) + " " + shell::quote(path) + " |" + tools::egrep + " -f " +
                    shell::quote(type_patterns) + " >/dev/null 2>&1") == 0;
}

/// Replaces the record in one step, so that a kill leaves the old or the new
/// record and never an empty one.
void record_last_file(const std::string& record, const std::string& path) {
  std::string fresh = record + ".new";
  FILE* out = fopen(fresh.c_str(), "w");
  if (!out) {
    fprintf(stderr, "Warning:  Error opening %s for writing.\n", record.c_str());
    return;
  }
  fprintf(out, "%s\n", path.c_str());
  bool written = fflush(out) == 0;
  if (fclose(out) != 0) written = false;
  if (!written || rename(fresh.c_str(), record.c_str()) != 0) {
    unlink(fresh.c_str());
    fprintf(stderr, "Warning:  Error opening %s for writing.\n", record.c_str());
  }
}
}  // namespace

int check_file(const std::string& path, const std::string& ignore_patterns, const std::string& primary_patterns,
               const std::string& secondary_patterns, FILE* primary_out, FILE* secondary_out,
               const std::string& work_file) {
  if (shell::run(preprocess_command(path, work_file)) != 0) return 1;
  search(path, primary_patterns, ignore_patterns, work_file, primary_out, primary_header);
  search(path, secondary_patterns, ignore_patterns, work_file, secondary_out, secondary_header);
  return 0;
}

int scan_files(const scan_run& run, file_list list) {
  FILE* skipped = open_for_appending(run.state_path[skipped_list], run);
  FILE* primary_out = open_for_appending(run.state_path[primary_results], run);
  FILE* secondary_out = open_for_appending(run.state_path[secondary_results], run);
  int remaining = list.count;
  for (std::string path; read_line(list.stream, path);) {
    fprintf(stderr, "\rFiles remaining = %d    ", remaining--);
    if (skipped_for_type(path, run.config_copy[skip_type])) {
      fprintf(skipped, "%s\n", path.c_str());
      // Flushed before the record moves on, so a resume never loses the entry.
      fflush(skipped);
    } else if (check_file(path, run.config_copy[ignore], run.config_copy[primary], run.config_copy[secondary],
                          primary_out, secondary_out, run.work_file) != 0) {
      fprintf(stderr, "\nCannot process file %s.  Cannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n",
              path.c_str());
      remove_work_file(run);
      exit(2);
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
  remove_work_file(run);
  return 0;
}
