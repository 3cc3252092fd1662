#pragma once
// Runs a program without a shell: its arguments are never interpreted, its
// standard input comes from a file descriptor, its standard output is
// collected, its diagnostics go nowhere.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct child_result {
  std::string out;
  int raw_status = 0;  // as waitpid gives it
};

/// Told of every child when it has started (started true) and when it has
/// been waited for. With a watcher set, a child runs in a process group of
/// its own and is started with signals held, so that a run that a signal
/// ends can end its children too.
using child_watcher = void (*)(pid_t pid, bool started);
void watch_children(child_watcher watcher);

/// Runs argv[0] (looked up on PATH) with text as its standard input.
/// False, with err set, when it could not be started or read.
bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err);

/// A memory file holding text, positioned at its start; -1 with err set.
int memory_file(std::string_view text, std::string* err);
