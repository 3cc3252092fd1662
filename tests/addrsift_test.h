#pragma once
// Shared fixtures of the addrsift tests: the binaries, the texts they print,
// and a scratch tree with a results base beside it.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "results_format.h"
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

inline const std::vector<std::string> config_names(std::begin(results_format::config_names),
                                                   std::end(results_format::config_names));

/// The state files of a results base, results first.
inline const std::vector<std::string> state_files = {"ipv6.primary.results", "ipv6.secondary.results", "ipv6.skipped",
                                                     "ipv6.all_files", "ipv6.last"};

inline program_result addrsift(const std::vector<std::string>& args, const std::string& input,
                               const std::filesystem::path& cwd) {
  return run_program(addrsift_bin, args, input, cwd);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The file and line number of every result line of a results file, read
/// as addrsift-report reads it.
inline std::vector<std::pair<std::string, long>> hits_in(const std::filesystem::path& results,
                                                         results_format::level which) {
  std::vector<std::pair<std::string, long>> hits;
  FILE* in = fopen(results.c_str(), "re");
  if (!in) return hits;
  results_format::reader reader(in, which);
  while (reader.next())
    if (reader.kind() == results_format::reader::item::result) hits.emplace_back(reader.path(), reader.number());
  fclose(in);
  return hits;
}

/// Sets an environment variable, for this process and the programs it
/// starts, while it lives.
class scoped_env {
 public:
  scoped_env(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~scoped_env() { unsetenv(name_); }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  const char* name_;
};

/// True when the runs of this test program go through the command pipeline
/// (ADDRSIFT_ENGINE=commands, as one CTest entry runs it).
inline bool commands_engine_chosen() {
  const char* engine = getenv("ADDRSIFT_ENGINE");
  return engine && std::string(engine) == "commands";
}

/// A scratch tree "src" and a results base "base" beside it.
struct addrsift_tree {
  scratch_dir dir;
  std::filesystem::path src = dir / "src";
  std::filesystem::path base = dir / "base";

  addrsift_tree() { std::filesystem::create_directories(src); }
  std::filesystem::path add(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((src / name).parent_path());
    write_file(src / name, text);
    return src / name;
  }
  /// Scans src into base, with args after -f and -r.
  program_result scan(std::vector<std::string> args = {}, const std::string& input = "") {
    args.insert(args.begin(), {"-f", src.string(), "-r", base.string()});
    return addrsift(args, input, dir.path());
  }
  std::filesystem::path result(const std::string& name) const { return base / "results" / name; }
  std::string results(const std::string& name = "ipv6.primary.results") const { return read_file(result(name)); }
};
