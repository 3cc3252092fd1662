/*
 * Turns the arguments into the settings of a run. A first pass over the raw arguments looks for -h
 * and -c; without them the options are handled in the order given, each value being checked as it
 * is met. Leftover arguments and combinations that cannot go together are refused after that, and
 * the search root and run name are derived last. A false result means that the run ends here, so
 * callers pass it up at once and leave the rest of the settings alone.
 */
#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "option_parser.h"
#include "paths.h"
#include "prompts.h"
#include "results_writer.h"
#include "run_end.h"

namespace {
constexpr const char* usage_lines[] = {
    "Usage:\n",
    "addrsift [-f [search_file | search_dir]] \n",
    "    [-r results_dir] \n",
    "    [-p primary_pattern_file] \n",
    "    [-s secondary_pattern_file] \n",
    "    [-i ignore_pattern_file] \n",
    "    [-x skip_extensions_file] \n",
    "    [-t skip_file_type_file] \n",
    "    [-D] \n",
    "addrsift [-R ] \n",
    "    [-f [search_file | search_dir]] \n",
    "    [-r results_dir]\n",
    "addrsift -c target_dir\n",
    "addrsift -k -h \n",
    "addrsift -v \n",
};
// A comma lost between two lines would join them without any compile error; the count catches
// that.
static_assert(std::size(usage_lines) == 15);

constexpr const char* option_string = "f:r:p:s:i:x:t:d:v:DRS";
// Letters that stand for an option even when the parser rejects their use.
constexpr const char* known_letters = "frpsixtdvDRS";
constexpr const char* results_prompt = "directory for results (Press \"return\" for default location):  ";

std::string usage_text() {
  std::string text;
  for (const char* line : usage_lines) text += line;
  return text;
}

/// Ends the run with the usage after what went before it.
bool usage_end(run_end* end, int status, const std::string& before = "") {
  return end_run(end, status, before + usage_text());
}

bool prescan(scan_run& run, int argc, char** argv, run_end* end) {
  for (int i = 0; i < argc; ++i) {
    // Only the first two characters count, and the argument may stand anywhere, even where another
    // option expects its value: "-f -h" prints the usage.
    if (strncmp(argv[i], "-h", 2) == 0) return usage_end(end, 0);
    if (strncmp(argv[i], "-c", 2) == 0) {
      ++run.c_count;
      // The target is stepped over, so it is not looked at as an option itself. In "-c -D" nothing
      // is taken and only the count goes up.
      if (i + 1 < argc && argv[i + 1][0] != '-') run.config_target = argv[++i];
    }
  }
  return true;
}

// A path that cannot be resolved comes back as it was given.
std::string canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Gives the index shared by pattern_sets, pattern_given and pattern_file, or -1 for a letter that
// names no pattern set.
int pattern_set_of(char letter) {
  for (int set = 0; set < pattern_set_count; ++set)
    if (pattern_sets[set].option == letter) return set;
  return -1;
}

// Takes the count of the opposite option, so repeating the same one is accepted.
bool exclusive(int other_count, run_end* end) {
  return other_count == 0 || end_run(end, 2, "Options D and R are mutually exclusive.\n");
}

bool handle_option(scan_run& run, char letter, const char* value, option_parser& parser, run_end* end) {
  if (letter == 'f') {
    if (!getflag('f', value, run.search_target_given, run.search_target, parser, end)) return false;
    run.search_target_given = get_search_target(run.search_target);
    if (run.search_target_given) run.search_target = canonical(run.search_target);
  } else if (letter == 'r') {
    if (!getflag('r', value, run.results_dir_given, run.results_dir, parser, end)) return false;
    run.results_dir_given = get_valid_directory('r', 1, run.results_dir, "Enter ", results_prompt);
    // An absolute path is kept as typed. From /work, a relative "out" that does not exist yet
    // becomes /work/out.
    if (!run.results_dir.empty() && run.results_dir[0] != '/') {
      char resolved[PATH_MAX];
      if (realpath(run.results_dir.c_str(), resolved)) {
        run.results_dir = resolved;
      } else {
        // Not created yet: it cannot be resolved, so it is joined to the current directory.
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) run.results_dir = std::string(cwd) + "/" + run.results_dir;
      }
    }
  } else if (int set = pattern_set_of(letter); set >= 0) {
    if (!getflag(letter, value, run.pattern_given[set], run.pattern_file[set], parser, end)) return false;
    run.pattern_given[set] = get_valid_file(letter, run.pattern_file[set], pattern_sets[set].prompt);
  } else if (letter == 'D') {
    if (!exclusive(run.R_count, end)) return false;
    ++run.D_count;
  } else if (letter == 'R') {
    if (!exclusive(run.D_count, end)) return false;
    ++run.R_count;
  } else if (letter == 'v') {
    verbose = 1;
  } else if (letter == 'S') {
    run.recommended = true;
  }
  return true;
}

// Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path is returned.
std::string after_last_slash(const std::string& path) { return path.substr(path.rfind('/') + 1); }
}  // namespace

/// The file list holds one path per line: a root or base whose path holds a
/// newline would leave every file out, so the run ends before it starts.
bool one_line_paths(const scan_run& run, run_end* end) {
  for (const std::string* path : {&run.search_root, &run.results_dir})
    if (path->find('\n') != std::string::npos)
      return end_run(end, 2,
                     message("The path %s holds a newline, which a list of files cannot hold.  Terminating...\n",
                             escaped(*path).c_str()));
  return true;
}

bool choose_search_root(scan_run& run, run_end* end) {
  struct stat st;
  if (run.search_target_given) {
    run.search_root = run.search_target;
    run.run_name = after_last_slash(run.search_target);
    if (stat(run.search_target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // The name is cut at its first dot, so /src/a.tar.gz gives the run name "a"; a name without
      // a dot stays whole.
      run.run_name = run.run_name.substr(0, run.run_name.find('.'));
      run.single_file = true;
    }
    return one_line_paths(run, end);
  }
  char cwd[1024];
  // A working directory too long for the buffer fails here as well, and ends the run with status
  // 2.
  if (!getcwd(cwd, sizeof cwd)) return end_run(end, 2, message("%s: %s\n", program_invocation_name, strerror(errno)));
  run.search_root = cwd;
  run.run_name = after_last_slash(run.search_root);
  return one_line_paths(run, end);
}

bool read_command_line(scan_run& run, int argc, char** argv, run_end* end) {
  if (!prescan(run, argc, argv, end)) return false;
  if (run.c_count > 1)
    return end_run(end, 2, message("Usage: Option -%c is used more than once.  Terminating...\n", 'c'));
  // With -c the other options are not parsed here; creation_mode alone decides the result.
  if (run.c_count == 1) return creation_mode(argc, argv, run.config_target, end);

  option_parser parser(argc, argv, option_string);
  for (int letter; (letter = parser.next()) != option_parser::done;) {
    if (letter == option_parser::bad_letter || letter == option_parser::missing_value) {
      if (!strchr(known_letters, parser.optopt())) return usage_end(end, 2);
      // A known letter that the parser rejected, such as a final -f without its value, goes on as
      // that option, so that getflag deals with the value. Only unknown letters end in the usage.
      letter = parser.optopt();
    }
    if (!handle_option(run, static_cast<char>(letter), parser.value(), parser, end)) return false;
  }
  if (parser.index() < argc) {
    std::string unprocessed = "Following arguments not processed:\n";
    for (int i = parser.index(); i < argc; ++i) unprocessed += message("   %s\n", argv[i]);
    return usage_end(end, 2, unprocessed);
  }
  // Tested after all options are read, so it makes no difference whether -S comes before or after
  // a pattern option.
  if (run.recommended && run.pattern_options_in_use())
    return end_run(end, 2,
                   "Option -S chooses the pattern files: -p, -s, -i, -x and -t cannot go with it.  Terminating...\n");
  return choose_search_root(run, end);
}
