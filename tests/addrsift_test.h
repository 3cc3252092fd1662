#pragma once
// Shared fixtures of the addrsift tests: the binaries and the texts they print.
#include <string>
#include <vector>

#include "run_program.h"

inline const std::string addrsift_bin = ADDRSIFT_BIN;
inline const std::string addrsift_notools_bin = ADDRSIFT_NOTOOLS_BIN;
inline const std::string addrsift_cpp_bin = ADDRSIFT_CPP_BIN;
inline const std::filesystem::path expected_dir = EXPECTED_DIR;

inline const std::string usage_text =
    "Usage:\n"
    "addrsift [-f [search_file | search_dir]] \n"
    "    [-r results_dir] \n"
    "    [-p primary_pattern_file] \n"
    "    [-s secondary_pattern_file] \n"
    "    [-i ignore_pattern_file] \n"
    "    [-x skip_extensions_file] \n"
    "    [-t skip_file_type_file] \n"
    "    [-D] \n"
    "addrsift [-R ] \n"
    "    [-f [search_file | search_dir]] \n"
    "    [-r results_dir]\n"
    "addrsift -c target_dir\n"
    "addrsift -k -h \n"
    "addrsift -v \n";

inline std::string repeated(char letter) {
  return std::string("Usage: Option -") + letter + " is used more than once.  Terminating...\n";
}

inline const std::vector<std::string> config_names = {"skip_xtensions", "skip_file_types", "primary_strings",
                                                      "secondary_strings", "ignore_strings"};

inline program_result addrsift(const std::vector<std::string>& args, const std::string& input,
                               const std::filesystem::path& cwd) {
  return run_program(addrsift_bin, args, input, cwd);
}
