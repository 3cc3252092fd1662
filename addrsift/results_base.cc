#include "results_base.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"
#include "prompts.h"
#include "shell.h"
#include "tools.h"

namespace {
constexpr const char* state_names[state_file_count] = {"ipv6.last", "ipv6.skipped", "ipv6.all_files",
                                                       "ipv6.primary.results", "ipv6.secondary.results"};
constexpr const char* default_base = "/tmp/ipv6.dir";
constexpr const char* proceed = "Proceed?(y/n)y\b";
constexpr const char* restart_question = "Do you want to restart instead of resume?(y/n)y\b";

// The order in which given pattern files are compared with their copies.
constexpr pattern_set comparison_order[] = {primary, secondary, ignore, skip_extension, skip_type};

constexpr const char* preamble_head = "This file contains the results of searching through\n   ";
constexpr const char* preamble_patterns = "\nfor patterns found in\n   ";
constexpr const char* preamble_minus = "\nminus patterns found in\n   ";
constexpr const char* primary_closing =
    "\n\n\nAll the files checked are listed.  If any matching patterns \nwere found, the entire line, together with "
    "line number, is listed \nunder the file name.\n\n\n";
constexpr const char* secondary_closing =
    "\n\n\nAll the files checked are listed.  If any matching patterns \nwere found, the entire line , together with "
    "line number, is listed \nunder the file name.\n\n\n";

void make_directory(const std::string& dir) {
  execute_verify_path(dir, std::string(tools::mkdir) + " -p " + shell::quote(dir) + " > /dev/null 2>&1", 7);
}

std::string up_to_last_slash(const std::string& path) { return path.substr(0, path.rfind('/')); }

template <size_t N>
bool any_exists(const std::array<std::string, N>& paths) {
  for (const std::string& path : paths)
    if (path_exists(path)) return true;
  return false;
}

template <size_t N>
void remove_all(const std::array<std::string, N>& paths) {
  std::string command = std::string(tools::rm) + " -f";
  for (const std::string& path : paths) command += " " + shell::quote(path);
  shell::run(command + " >/dev/null 2>&1");
}

bool configuration_changed(const scan_run& run) {
  for (pattern_set set : comparison_order) {
    if (!run.pattern_given[set]) continue;
    std::string command = std::string(tools::diff) + " " + shell::quote(run.pattern_file[set]) + " " +
                          shell::quote(run.config_copy[set]) + " >/dev/null 2>&1";
    if (shell::run(command) != 0) return true;
  }
  return false;
}

bool ask_restart() {
  ck_restart_create(restart_question);
  return false;
}

bool unable_to_resume(const scan_run& run) {
  fprintf(stderr, "Unable to resume checking %s -- files missing.\n", run.search_root.c_str());
  return ask_restart();
}

void write_configuration_copies(const scan_run& run) {
  for (int set = 0; set < pattern_set_count; ++set) {
    const std::string& copy = run.config_copy[set];
    if (!run.pattern_given[set]) {
      create_file(pattern_sets[set].defaults, copy);
      continue;
    }
    const std::string& given = run.pattern_file[set];
    if (shell::run(std::string(tools::cp) + " " + shell::quote(given) + " " + shell::quote(copy)) != 0) {
      fprintf(stderr, "\nProblem encountered while copying %s to %s. Terminating...\n", given.c_str(), copy.c_str());
      exit(2);
    }
  }
}

/// Writes the bytes that echo "<text>" > path would write, without a shell,
/// so that no path can be read as shell syntax or an echo escape.
void write_preamble(const scan_run& run, state_file results, pattern_set patterns, const char* closing) {
  const std::string& path = run.state_path[results];
  std::string text = std::string(preamble_head) + run.search_root + preamble_patterns + run.config_copy[patterns] +
                     preamble_minus + run.config_copy[ignore] + closing + path + "\n";
  FILE* out = fopen(path.c_str(), "w");
  bool written = out && fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out && fclose(out) != 0) written = false;
  if (!written && access(path.c_str(), 6) != 0) {
    fprintf(stderr, "\nCannot access \"%s\". Terminating...\n", path.c_str());
    exit(2);
  }
}
}  // namespace

void set_up_results_base(scan_run& run) {
  std::string base = run.results_dir_given ? run.results_dir : std::string(default_base) + "/" + run.run_name;
  run.config_dir = base + "/config";
  run.results_subdir = base + "/results";
  make_directory(run.config_dir);
  make_directory(run.results_subdir);
  for (int file = 0; file < state_file_count; ++file) run.state_path[file] = run.results_subdir + "/" + state_names[file];
  for (int set = 0; set < pattern_set_count; ++set)
    run.config_copy[set] = run.config_dir + "/" + pattern_sets[set].config_name;
}

bool decide_resume(const scan_run& run) {
  bool asked_to_resume = run.R_count != 0;
  if (run.single_file || run.D_count != 0) return false;
  if (!path_exists(run.state_path[last_file])) return asked_to_resume ? unable_to_resume(run) : false;

  bool requirement_met = path_exists(run.state_path[primary_results]) && path_exists(run.state_path[secondary_results]);
  if (run.pattern_options_in_use()) {
    if (configuration_changed(run)) {
      if (!asked_to_resume) return false;
      fprintf(stderr, "Configuration files have changed since last run.\n");
      return ask_restart();
    }
  } else {
    for (const std::string& copy : run.config_copy) requirement_met = requirement_met && path_exists(copy);
  }
  if (asked_to_resume) return requirement_met ? true : unable_to_resume(run);
  return requirement_met && ask_resume(run.search_root);
}

void prepare_fresh_start(const scan_run& run) {
  if (any_exists(run.state_path)) {
    fprintf(stderr, "Result files in %s will be overwritten.\n", up_to_last_slash(run.state_path[last_file]).c_str());
    ck_restart_create(proceed);
  }
  remove_all(run.state_path);
  if (any_exists(run.config_copy)) {
    fprintf(stderr, "Configuration files in %s will be overwritten.\n",
            up_to_last_slash(run.config_copy[skip_extension]).c_str());
    ck_restart_create(proceed);
  }
  remove_all(run.config_copy);
  write_configuration_copies(run);
  write_preamble(run, primary_results, primary, primary_closing);
  write_preamble(run, secondary_results, secondary, secondary_closing);
}
