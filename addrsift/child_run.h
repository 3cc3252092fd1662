#pragma once
// Runs a program without a shell: its arguments are never interpreted, its
// standard input comes from a file descriptor, its standard output is
// collected, its diagnostics go nowhere. It may run within limits, and it
// never outlives the process that started it.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

/// Bounds for a child and the processes it starts; 0 is no bound.
struct child_limits {
  unsigned long long memory_bytes = 0;  // data of each process (RLIMIT_DATA)
  unsigned long cpu_seconds = 0;        // CPU time of each process (RLIMIT_CPU)
  unsigned long wall_seconds = 0;       // time until it is killed, for one that waits on something
  unsigned long long output_bytes = 0;  // what it may write before it is killed
};

struct child_result {
  std::string out;
  int raw_status = 0;       // as waitpid gives it
  bool output_cut = false;  // it wrote more than its output bound, and was killed
  bool timed_out = false;   // it ran past its wall time, and was killed
  double cpu_seconds = 0;   // of the child and the processes it waited for
  unsigned long long max_rss_bytes = 0;
};

/// Told of every child when it has started (started true) and when it has
/// been waited for. With a watcher set, a child runs in the run's child
/// group, or in a process group of its own before there is one, and is
/// started with signals held, so that a run that a signal ends can end its
/// children too. Without one it stays in its parent's group.
using child_watcher = void (*)(pid_t pid, bool started);
void watch_children(child_watcher watcher);

/// Runs argv[0] (looked up on PATH) with text as its standard input.
/// False, with err set, when it could not be started or read.
bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err,
               const child_limits& limits = {});

/// A memory file holding text, positioned at its start; -1 with err set.
int memory_file(std::string_view text, std::string* err);
