// addrsift: finds the constructs in a C source tree that tie it to IPv4.
#include <cstdio>
#include <cstdlib>

#include "command_line.h"
#include "scan_run.h"
#include "tools.h"

int main(int argc, char** argv) {
  if (!tools::present()) {
    fprintf(stderr, "\nCannot find /usr/bin/sed and/or /usr/ccs/lib/cpp -BP.\n Terminating...\n");
    return 2;
  }
  scan_run run;
  read_command_line(run, argc, argv);
  return 0;
}
