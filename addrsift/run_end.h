#pragma once
// How a step ends the run: it writes its message, then throws; main alone
// turns the status into the program's exit status.

struct run_end {
  int status;
};
