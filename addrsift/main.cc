// addrsift: finds the constructs in a C source tree that tie it to IPv4.
#include <cstdio>
#include <cstdlib>

#include "builtin_scan.h"
#include "command_line.h"
#include "definitions.h"
#include "file_list.h"
#include "interrupt.h"
#include "pattern_check.h"
#include "results_base.h"
#include "run_end.h"
#include "scan.h"
#include "scan_job.h"
#include "scan_run.h"
#include "tools.h"

namespace {
int scan(int argc, char** argv) {
  if (!tools::present()) {
    fprintf(stderr, "\nCannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n");
    return 2;
  }
  if (!tools::preprocessor_runnable()) {
    fprintf(stderr, "\nCannot find %s on PATH, which %s runs for /usr/ccs/lib/cpp -BP.\n Terminating...\n",
            tools::system_cc_cpp, tools::own_cpp);
    return 2;
  }
  const int jobs = scan_jobs();
  const scan_engine engine = chosen_engine();
  definitions_mode definitions;
  if (std::string value; !definitions_from_environment(&definitions, &value)) {
    fprintf(stderr, "ADDRSIFT_DEFINITIONS must be expand or text, not \"%s\".  Terminating...\n", value.c_str());
    return 2;
  }
  interrupt::install();
  scan_run run;
  run.definitions = definitions;
  read_command_line(run, argc, argv);

  // The commands read file names and source text as bytes: in a multibyte
  // locale egrep would drop the lines of a file with other encodings.
  setenv("LC_ALL", "C", 1);

  check_given_patterns(run);
  set_up_results_base(run);
  if (decide_resume(run))
    check_pattern_copies(run);
  else
    prepare_fresh_start(run);
  create_work_file(run);
  file_list list = open_file_list(run);
  if (list.nothing_to_scan) {
    fclose(list.stream);
    return 0;
  }
  return scan_files(run, list, jobs, engine);
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return scan(argc, argv);
  } catch (const run_end& end) {
    // Commands still running would write into files that are going away.
    interrupt::end_commands();
    fputs(end.message.c_str(), stderr);
    return end.status;
  }
}
