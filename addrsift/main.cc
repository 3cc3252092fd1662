// addrsift: finds the constructs in a C source tree that tie it to IPv4.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child_group.h"
#include "command_line.h"
#include "family_context.h"
#include "file_list.h"
#include "interrupt.h"
#include "local_hits.h"
#include "number_context.h"
#include "paths.h"
#include "pattern_check.h"
#include "recommended.h"
#include "results_base.h"
#include "run_end.h"
#include "scan.h"
#include "scan_job.h"
#include "scan_run.h"
#include "settings.h"
#include "stale_work.h"
#include "tools.h"
#include "vocabulary.h"

namespace {
bool scan(int argc, char** argv, run_end* end) {
  if (!tools::present())
    return end_run(end, 2, "\nCannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n");
  if (!tools::preprocessor_runnable()) {
    return end_run(end, 2,
                   message("\nCannot find %s on PATH, which %s runs for /usr/ccs/lib/cpp -BP.\n Terminating...\n",
                           tools::system_cc_cpp, tools::own_cpp));
  }
  if (const std::string wrong = wrong_setting(); !wrong.empty()) return end_run(end, 2, wrong + ".  Terminating...\n");
  interrupt::install();
  if (!child_group::start())
    return end_run(end, 2, message("Cannot start a process: %s.  Terminating...\n", strerror(errno)));
  scan_run run;
  run.definitions = static_cast<definitions_mode>(setting_value(setting::definitions));
  if (!read_command_line(run, argc, argv, end)) return false;

  // The commands read file names and source text as bytes: in a multibyte
  // locale egrep would drop the lines of a file with other encodings.
  setenv("LC_ALL", "C", 1);

  bool resume = false;
  if (run.recommended && !choose_recommended(run, end)) return false;
  if (!check_given_patterns(run, end) || !set_up_results_base(run, end)) return false;
  adopt_recorded_recommended(run);
  bool unasked = false;
  if (!decide_resume(run, &resume, &unasked, end)) return false;
  if (resume ? !check_pattern_copies(run, end) : !prepare_fresh_start(run, unasked, end)) return false;
  remove_stale_work();
  file_list list;
  if (!create_work_file(run, end) || !open_file_list(run, &list, end)) return false;
  if (list.nothing_to_scan) {
    fclose(list.stream);
    return true;
  }
  // Learned once, before the first file is searched: a resume keeps the list.
  vocabulary_release learning_freed;
  local_names locals;
  number_context numbers;
  family_context families;
  if (run.recommended && ((!path_exists(learned_patterns_path(run)) && !learn_vocabulary(run, &learning_freed, end)) ||
                          !locals.load(run, end) || !numbers.load(run, end) || !families.load(run, end))) {
    fclose(list.stream);
    return false;
  }
  if (run.recommended) run.locals = &locals, run.numbers = &numbers, run.families = &families;
  return scan_files(run, list, static_cast<scan_engine>(setting_value(setting::engine)), job_count(), end);
}
}  // namespace

int main(int argc, char** argv) {
  run_end end;
  if (scan(argc, argv, &end)) return 0;
  // Commands still running would write into files that are going away.
  interrupt::end_commands();
  fputs(end.message.c_str(), stderr);
  return end.status;
}
