/*
 * Switches a run to the recommended configuration, either by checking the installed files and
 * pointing the run at them, or by adopting what a base records. Adoption reads run.config_dir, so
 * set_up_results_base must come first.
 */
#include "recommended.h"

#include <cstdlib>

#include "paths.h"
#include "results_format.h"
#include "tools.h"

namespace {
/// What -S sets for the run and its commands, which read the definitions
/// setting from the environment.
void set_modes(scan_run& run) {
  run.recommended = true;
  run.definitions = definitions_mode::unexpanded;
  setenv("ADDRSIFT_DEFINITIONS", "text", 1);
}
}  // namespace

std::string recommended_record(const scan_run& run) {
  return run.config_dir + "/" + results_format::recommended_record;
}

bool choose_recommended(scan_run& run, run_end* end) {
  const std::string dir = tools::recommended_patterns();
  for (int set = 0; set < pattern_set_count; ++set) {
    run.pattern_file[set] = dir + "/" + results_format::config_names[set];
    // An empty dir would give a path at the filesystem root, so existence alone proves nothing.
    if (dir.empty() || !path_exists(run.pattern_file[set]))
      return end_run(end, 2,
                     message("\nCannot find %s, a file of the pattern set of -S.  Terminating...\n",
                             run.pattern_file[set].c_str()));
    // Makes write_configuration_copies copy this file instead of writing the defaults.
    run.pattern_given[set] = 1;
  }
  for (const char* name : {results_format::number_lines, results_format::family_lines}) {
    const std::string lines = dir + "/" + name;
    if (!path_exists(lines))
      return end_run(end, 2,
                     message("\nCannot find %s, a file of the pattern set of -S.  Terminating...\n", lines.c_str()));
  }
  set_modes(run);
  return true;
}

void adopt_recorded_recommended(scan_run& run) {
  if (run.recommended || run.pattern_options_in_use() || run.D_count || run.single_file) return;
  // Otherwise decide_resume would find the record while run.recommended is false, and not resume
  // without a restart question.
  if (path_exists(recommended_record(run))) set_modes(run);
}
