#pragma once
// The record of one addrsift run, owned by main for the whole run.
#include <array>
#include <string>

#include "definitions.h"
#include "patterns.h"
#include "results_format.h"
#include "temporary_file.h"

class local_names;
class number_context;
class family_context;

struct scan_run {
  std::string search_target;
  int search_target_given = 0;
  std::string results_dir;
  int results_dir_given = 0;
  std::array<std::string, pattern_set_count> pattern_file;
  std::array<int, pattern_set_count> pattern_given{};
  std::string config_target;
  int c_count = 0, D_count = 0, R_count = 0;

  std::string search_root;
  std::string run_name;
  bool single_file = false;

  std::string results_base;
  std::string config_dir;
  std::string results_subdir;
  bool base_existed = false;  // before this run: an earlier one made it
  std::array<std::string, state_file_count> state_path;
  std::array<std::string, pattern_set_count> config_copy;
  temporary_file work_file;
  int base_lock = -1;                                       // held open for the whole run: one run per base
  definitions_mode definitions = definitions_mode::expand;  // ADDRSIFT_DEFINITIONS
  /// -S, or a base that records it: the recommended pattern set, definitions
  /// searched as text, and dead code and literals' words left unsearched.
  bool recommended = false;
  /// Under -S, the functions' own IPv4 names, which both engines search.
  const local_names* locals = nullptr;
  /// Under -S, which files' primary hits are numbers alone.
  const number_context* numbers = nullptr;
  /// Under -S, which primary hits are a hostent's addresses in a file of both families.
  const family_context* families = nullptr;

  bool pattern_options_in_use() const {
    for (int given : pattern_given)
      if (given) return true;
    return false;
  }
};

/// Where a state file is written before it replaces the real one.
inline std::string replacement_of(const std::string& path) { return path + ".new"; }
