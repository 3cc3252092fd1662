#include "results_base.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "paths.h"
#include "prompts.h"
#include "results_format.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"

namespace {
constexpr const char* default_base = "/tmp/ipv6.dir";
constexpr const char* proceed = "Proceed?(y/n)y\b";
constexpr const char* restart_question = "Do you want to restart instead of resume?(y/n)y\b";

// The order in which given pattern files are compared with their copies.
constexpr pattern_set comparison_order[] = {primary, secondary, ignore, skip_extension, skip_type};

void make_directory(const std::string& dir) {
  if (!shell::make_directory(dir) && access(dir.c_str(), 7) != 0) cannot_access(dir);
}

/// The default base lies where every user can write: each level is made
/// private, and one that someone else made or can change is refused.
void make_private_directories(const scan_run& run) {
  std::string levels[] = {default_base, std::string(default_base) + "/" + run.run_name, run.config_dir,
                          run.results_subdir};
  for (const std::string& dir : levels) {
    if (dir.back() == '/') continue;  // an empty run name: the base is the top level
    std::string reason;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      reason = std::string("cannot be created (") + strerror(errno) + ")";
    else
      reason = unsafe_directory_reason(dir);
    if (!reason.empty()) {
      throw run_end{2, message("The results base %s is not safe to use: %s %s.\n"
                               "Give a results base of your own with -r.  Terminating...\n",
                               run.results_base.c_str(), dir.c_str(), reason.c_str())};
    }
  }
}

/// Two runs on one base would write each other's state. The lock goes with
/// the process, so a killed run never blocks the next.
void lock_base(scan_run& run) {
  run.base_lock = open(run.results_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (run.base_lock >= 0 && flock(run.base_lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    throw run_end{
        2, message("Another addrsift run is using the results base %s.  Terminating...\n", run.results_base.c_str())};
  }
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
  shell::remove_files({paths.begin(), paths.end()});
}

/// The search root named in the preamble of the primary results, or empty.
std::string recorded_root(const scan_run& run) {
  FILE* in = fopen_no_follow(run.state_path[primary_results], "r");
  if (!in) return {};
  std::string root;
  if (!results_format::read_preamble_root(in, &root)) root.clear();
  fclose(in);
  return root;
}

/// A base holding the scan of another tree (two trees named src share the
/// default base) is never continued or overwritten without -D.
void refuse_other_tree(const scan_run& run) {
  std::string root = recorded_root(run);
  if (root.empty() || root == run.search_root) return;
  throw run_end{2, message("The results base %s holds the scan of %s, not of %s.\n"
                           "Use -D to scan afresh into it, or -r to choose another results base.  Terminating...\n",
                           run.results_base.c_str(), root.c_str(), run.search_root.c_str())};
}

bool configuration_changed(const scan_run& run) {
  for (pattern_set set : comparison_order) {
    if (!run.pattern_given[set]) continue;
    if (shell::files_differ(run.pattern_file[set], run.config_copy[set])) return true;
  }
  return false;
}

std::string definitions_record(const scan_run& run) {
  return run.config_dir + "/" + results_format::definitions_record;
}

/// A resumption must search definitions as the scan it continues did.
bool definitions_changed(const scan_run& run) {
  return path_exists(definitions_record(run)) != (run.definitions == definitions_mode::text);
}

bool ask_restart() {
  ck_restart_create(restart_question);
  return false;
}

bool unable_to_resume(const scan_run& run) {
  fprintf(stderr, "Unable to resume checking %s -- files missing.\n", run.search_root.c_str());
  return ask_restart();
}

/// Copies a given pattern file; the copy is written without following a link.
void copy_pattern_file(const std::string& given, const std::string& copy) {
  std::string text;
  if (!read_whole_file(given, text) || !write_whole_file(copy, text)) {
    throw run_end{
        2, message("\nProblem encountered while copying %s to %s. Terminating...\n", given.c_str(), copy.c_str())};
  }
}

void write_configuration_copies(const scan_run& run) {
  for (int set = 0; set < pattern_set_count; ++set) {
    if (run.pattern_given[set])
      copy_pattern_file(run.pattern_file[set], run.config_copy[set]);
    else
      create_file(pattern_sets[set].defaults, run.config_copy[set]);
  }
}

/// Writes the bytes that echo "<text>" > path writes, without a shell, so
/// that no path can be read as shell syntax or an echo escape.
void write_preamble(const scan_run& run, results_format::level which, pattern_set patterns) {
  const std::string& path = run.state_path[results_format::results_file(which)];
  std::string text =
      results_format::preamble(which, run.search_root, run.config_copy[patterns], run.config_copy[ignore]);
  if (write_whole_file(path, text)) return;
  const int error = errno;
  if (access(path.c_str(), 6) != 0) cannot_access(path);
  cannot_write(path, error);
}
}  // namespace

void set_up_results_base(scan_run& run) {
  run.results_base = run.results_dir_given ? run.results_dir : std::string(default_base) + "/" + run.run_name;
  run.config_dir = run.results_base + "/" + results_format::config_dir;
  run.results_subdir = run.results_base + "/" + results_format::results_dir;
  if (run.results_dir_given) {
    make_directory(run.config_dir);
    make_directory(run.results_subdir);
  } else {
    make_private_directories(run);
  }
  for (int file = 0; file < state_file_count; ++file)
    run.state_path[file] = run.results_subdir + "/" + results_format::state_names[file];
  for (int set = 0; set < pattern_set_count; ++set)
    run.config_copy[set] = run.config_dir + "/" + pattern_sets[set].config_name;
  lock_base(run);
}

bool decide_resume(const scan_run& run) {
  bool asked_to_resume = run.R_count != 0;
  if (run.single_file || run.D_count != 0) return false;
  refuse_other_tree(run);
  if (!path_exists(run.state_path[last_file])) return asked_to_resume ? unable_to_resume(run) : false;

  bool requirement_met = path_exists(run.state_path[primary_results]) && path_exists(run.state_path[secondary_results]);
  if (definitions_changed(run)) {
    if (!asked_to_resume) return false;
    fprintf(stderr, "ADDRSIFT_DEFINITIONS has changed since last run.\n");
    return ask_restart();
  }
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
  // What a killed run was about to put in place of a state file.
  for (const std::string& path : run.state_path) unlink(replacement_of(path).c_str());
  if (any_exists(run.config_copy)) {
    fprintf(stderr, "Configuration files in %s will be overwritten.\n",
            up_to_last_slash(run.config_copy[skip_extension]).c_str());
    ck_restart_create(proceed);
  }
  remove_all(run.config_copy);
  unlink(definitions_record(run).c_str());
  write_configuration_copies(run);
  if (run.definitions == definitions_mode::text && !write_whole_file(definitions_record(run), "text\n"))
    cannot_write(definitions_record(run), errno);
  write_preamble(run, results_format::level::primary, primary);
  write_preamble(run, results_format::level::secondary, secondary);
}
