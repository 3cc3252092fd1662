#pragma once
// The one way addrsift starts a program, directly or through the shell: in
// the run's child group when there is one (so that the end of the run,
// whatever its cause, ends it too), dying with the process that started
// it, within limits when it has them.
#include <sys/types.h>

#include <string>
#include <vector>

/// Bounds for a child and the processes it starts; 0 is no bound.
struct child_limits {
  unsigned long long memory_bytes = 0;  // data of each process (RLIMIT_DATA)
  unsigned long cpu_seconds = 0;        // CPU time of each process (RLIMIT_CPU)
  unsigned long wall_seconds = 0;       // time until it is killed, for one that waits on something
  unsigned long long output_bytes = 0;  // what it may write before it is killed
};

/// The child's standard streams: -1 leaves one as this process has it.
struct child_io {
  int in = -1;
  int out = -1;
  int err = -1;
};

/// Starts argv[0], looked up on PATH; its pid, or -1 with errno set when it
/// could not be started. The caller waits for it.
pid_t start_child(const std::vector<std::string>& argv, const child_io& io, const child_limits& limits = {});
