#pragma once
// The five pattern sets, their default tables and configuration files.
#include <span>
#include <string>

/// In the order the creation mode writes them and a fresh start copies them.
enum pattern_set { skip_extension, skip_type, primary, secondary, ignore, pattern_set_count };

struct pattern_set_info {
  char option;
  const char* config_name;
  std::span<const char* const> defaults;  // rows, without the closing null
  const char* prompt;
};

extern const pattern_set_info pattern_sets[pattern_set_count];

/// Writes every row and a line end; ends the run with status 1 when the file
/// cannot be created or written whole.
int create_file(std::span<const char* const> table, const std::string& path);

/// The -c mode; always ends the run.
[[noreturn]] void creation_mode(int argc, char** argv, std::string target);
