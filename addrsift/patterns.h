#pragma once
// The five pattern sets: their options, default tables and prompts.
#include <span>
#include <string>

#include "results_format.h"
#include "run_end.h"

struct pattern_set_info {
  char option;
  std::span<const char* const> defaults;  // rows, without the closing null
  const char* prompt;
};

extern const pattern_set_info pattern_sets[pattern_set_count];

/// Writes every row and a line end; false, ending the run with status 1,
/// when the file cannot be created or written whole.
bool create_file(std::span<const char* const> table, const std::string& path, run_end* end);

/// The -c mode; it always ends the run, so it always returns false.
bool creation_mode(int argc, char** argv, std::string target, run_end* end);
