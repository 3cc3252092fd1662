#include "results_base.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base_lock.h"
#include "paths.h"
#include "prompts.h"
#include "recommended.h"
#include "results_format.h"
#include "results_writer.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "tools.h"
#include "vocabulary.h"
#include "whole_file.h"

namespace {
constexpr const char* default_base = "/tmp/ipv6.dir";
constexpr const char* proceed = "Proceed?(y/n)y\b";
constexpr const char* restart_question = "Do you want to restart instead of resume?(y/n)y\b";

// The order in which given pattern files are compared with their copies.
constexpr pattern_set comparison_order[] = {primary, secondary, ignore, skip_extension, skip_type};

bool make_directory(const std::string& dir, run_end* end) {
  return shell::make_directory(dir) || access(dir.c_str(), 7) == 0 || cannot_access(end, dir);
}

/// The default base lies where every user can write: each level is made
/// private, and one that someone else made or can change is refused.
bool make_private_directories(const scan_run& run, run_end* end) {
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
      return end_run(end, 2,
                     message("The results base %s is not safe to use: %s %s.\n"
                             "Give a results base of your own with -r.  Terminating...\n",
                             run.results_base.c_str(), dir.c_str(), reason.c_str()));
    }
  }
  return true;
}

/// Two runs on one base would write each other's state. The lock goes with
/// the process, so a killed run never blocks the next.
bool lock_base(scan_run& run, run_end* end) {
  run.base_lock = open(run.results_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (run.base_lock >= 0 && !lock_results_base(run.base_lock)) {
    return end_run(
        end, 2,
        message("Another addrsift run is using the results base %s.  Terminating...\n", run.results_base.c_str()));
  }
  return true;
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
bool refuse_other_tree(const scan_run& run, run_end* end) {
  std::string root = recorded_root(run);
  if (root.empty() || root == run.search_root) return true;
  return end_run(end, 2,
                 message("The results base %s holds the scan of %s, not of %s.\n"
                         "Use -D to scan afresh into it, or -r to choose another results base.  Terminating...\n",
                         run.results_base.c_str(), root.c_str(), run.search_root.c_str()));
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
  return path_exists(definitions_record(run)) != (run.definitions != definitions_mode::expand);
}

/// A yes is a fresh start; anything else ends the run.
bool ask_restart(bool* resume, run_end* end) {
  *resume = false;
  return ck_restart_create(restart_question, end);
}

/// Whether a results file holds any file's part beyond its preamble.
bool holds_results(const scan_run& run, results_format::level which) {
  FILE* in = fopen_no_follow(run.state_path[results_format::results_file(which)], "r");
  if (!in) return false;
  const bool named = results_format::names_a_file(in, which);
  fclose(in);
  return named;
}

/// A base that an earlier run made and that holds no result: that run
/// stopped before its file list was complete (the record of no file yet is
/// written before the list).
bool stopped_before_list(const scan_run& run) {
  return run.base_existed &&
         !holds_results(run, results_format::level::primary) && !holds_results(run, results_format::level::secondary);
}

bool unable_to_resume(const scan_run& run, bool* resume, run_end* end) {
  fprintf(stderr, "Unable to resume checking %s -- files missing.\n", run.search_root.c_str());
  return ask_restart(resume, end);
}

/// Copies a given pattern file; the copy is written without following a link.
bool copy_pattern_file(const std::string& given, const std::string& copy, run_end* end) {
  std::string text;
  if (read_whole_file(given, text) && write_whole_file(copy, text)) return true;
  return end_run(
      end, 2, message("\nProblem encountered while copying %s to %s. Terminating...\n", given.c_str(), copy.c_str()));
}

bool write_configuration_copies(const scan_run& run, run_end* end) {
  for (int set = 0; set < pattern_set_count; ++set) {
    const bool written = run.pattern_given[set] ? copy_pattern_file(run.pattern_file[set], run.config_copy[set], end)
                                                : create_file(pattern_sets[set].defaults, run.config_copy[set], end);
    if (!written) return false;
  }
  return true;
}

/// Writes the bytes that echo "<text>" > path writes, without a shell, so
/// that no path can be read as shell syntax or an echo escape.
bool write_preamble(const scan_run& run, results_format::level which, pattern_set patterns, run_end* end) {
  const std::string& path = run.state_path[results_format::results_file(which)];
  std::string text =
      results_format::preamble(which, run.search_root, run.config_copy[patterns], run.config_copy[ignore]);
  if (write_whole_file(path, text)) return true;
  const int error = errno;
  if (access(path.c_str(), 6) != 0) return cannot_access(end, path);
  return cannot_write(end, path, error);
}
}  // namespace

bool set_up_results_base(scan_run& run, run_end* end) {
  run.results_base = run.results_dir_given ? run.results_dir : std::string(default_base) + "/" + run.run_name;
  run.config_dir = run.results_base + "/" + results_format::config_dir;
  run.results_subdir = run.results_base + "/" + results_format::results_dir;
  run.base_existed = path_exists(run.config_dir) || path_exists(run.results_subdir);
  const bool made = run.results_dir_given
                        ? make_directory(run.config_dir, end) && make_directory(run.results_subdir, end)
                        : make_private_directories(run, end);
  if (!made) return false;
  for (int file = 0; file < state_file_count; ++file)
    run.state_path[file] = run.results_subdir + "/" + results_format::state_names[file];
  for (int set = 0; set < pattern_set_count; ++set)
    run.config_copy[set] = run.config_dir + "/" + results_format::config_names[set];
  return lock_base(run, end);
}

bool decide_resume(const scan_run& run, bool* resume, bool* unasked, run_end* end) {
  *resume = false;
  *unasked = false;
  bool asked_to_resume = run.R_count != 0;
  if (run.single_file || run.D_count != 0) return true;
  if (!refuse_other_tree(run, end)) return false;
  if (!path_exists(run.state_path[last_file])) {
    if (!asked_to_resume) return true;
    if (!stopped_before_list(run)) return unable_to_resume(run, resume, end);
    fprintf(stderr, "The last scan of %s stopped before its file list was complete: starting afresh.\n",
            run.search_root.c_str());
    *unasked = true;
    return true;
  }

  bool requirement_met = path_exists(run.state_path[primary_results]) && path_exists(run.state_path[secondary_results]);
  if (path_exists(recommended_record(run)) != run.recommended) {
    if (!asked_to_resume) return true;
    fprintf(stderr, "Configuration files have changed since last run.\n");
    return ask_restart(resume, end);
  }
  if (definitions_changed(run)) {
    if (!asked_to_resume) return true;
    fprintf(stderr, "ADDRSIFT_DEFINITIONS has changed since last run.\n");
    return ask_restart(resume, end);
  }
  if (run.pattern_options_in_use()) {
    if (configuration_changed(run)) {
      if (!asked_to_resume) return true;
      fprintf(stderr, "Configuration files have changed since last run.\n");
      return ask_restart(resume, end);
    }
  } else {
    for (const std::string& copy : run.config_copy) requirement_met = requirement_met && path_exists(copy);
  }
  if (asked_to_resume && !requirement_met) return unable_to_resume(run, resume, end);
  *resume = requirement_met && (asked_to_resume || ask_resume(run.search_root));
  return true;
}

bool prepare_fresh_start(const scan_run& run, bool unasked, run_end* end) {
  // Both questions come before anything is removed, so that a no or the
  // end of input leaves the base as it was.
  if (!unasked && any_exists(run.state_path)) {
    fprintf(stderr, "Result files in %s will be overwritten.\n", up_to_last_slash(run.state_path[last_file]).c_str());
    if (!ck_restart_create(proceed, end)) return false;
  }
  if (!unasked && any_exists(run.config_copy)) {
    fprintf(stderr, "Configuration files in %s will be overwritten.\n",
            up_to_last_slash(run.config_copy[skip_extension]).c_str());
    if (!ck_restart_create(proceed, end)) return false;
  }
  remove_all(run.state_path);
  // What a killed run was about to put in place of a state file.
  for (const std::string& path : run.state_path) unlink(replacement_of(path).c_str());
  remove_all(run.config_copy);
  unlink(definitions_record(run).c_str());
  unlink(recommended_record(run).c_str());
  remove_learned(run);
  if (!write_configuration_copies(run, end)) return false;
  if (run.definitions != definitions_mode::expand && !write_whole_file(definitions_record(run), "text\n"))
    return cannot_write(end, definitions_record(run), errno);
  if (run.recommended && !write_whole_file(recommended_record(run), "-S\n"))
    return cannot_write(end, recommended_record(run), errno);
  // From here on a stop leaves a base that a resume continues: the record
  // of no file yet, after which the list is built again if it is missing.
  return write_preamble(run, results_format::level::primary, primary, end) &&
         write_preamble(run, results_format::level::secondary, secondary, end) &&
         record_no_file_yet(run.state_path[last_file], end);
}
