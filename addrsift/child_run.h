#pragma once
// Runs a program without a shell: its arguments are never interpreted, its
// standard input comes from a file descriptor, its standard output is
// collected, its diagnostics go nowhere.
#include <string>
#include <string_view>
#include <vector>

struct child_result {
  std::string out;
  int raw_status = 0;  // as waitpid gives it
};

/// Runs argv[0] (looked up on PATH) with text as its standard input.
/// False, with err set, when it could not be started or read.
bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err);

/// A memory file holding text, positioned at its start; -1 with err set.
int memory_file(std::string_view text, std::string* err);
