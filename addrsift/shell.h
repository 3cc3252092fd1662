#pragma once
// addrsift's commands: through /bin/sh when a command needs shell syntax,
// directly when it is a list of words; started as every child is
// (child_start.h), with this process's standard error.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "definitions.h"

namespace shell {
using words = std::vector<std::string>;

/// Quotes text so that /bin/sh reads it as one word, whatever it holds.
std::string quote(const std::string& text);

/// Runs a command and returns its exit status, 128 + the signal that killed
/// it, or -1 when it could not be started. With out_fd, its standard output
/// goes there.
int run(const std::string& command);
int run(const words& command, int out_fd = -1);

/// Starts a command without waiting for it; -1 when it cannot start. Its
/// end is to be collected with waitpid and handed to ended(). With in_fd,
/// its standard input comes from there.
pid_t start(const std::string& command, int out_fd = -1, int in_fd = -1);
pid_t start(const words& command, int out_fd = -1);
/// The status, as run() gives it, of a command started with start() whose
/// raw waitpid status is raw.
int ended(int raw);

/// mkdir -p of dir; true when it succeeded.
bool make_directory(const std::string& dir);
/// rm -f of every path.
void remove_files(const std::vector<std::string>& paths);
/// True when diff finds the two files different (or cannot compare them).
bool files_differ(const std::string& a, const std::string& b);
/// The stages of a pipeline, each a command of the shell.
using stages = std::vector<std::string>;
/// The pipeline of the stages, which writes the exit status of each stage
/// to status_file: the shell's status of a pipeline is its last stage's.
std::string pipeline(const stages& stages, const std::string& status_file);
/// The statuses a pipeline wrote, in stage order; -1 for a stage that
/// wrote none.
std::vector<int> pipeline_statuses(const std::string& status_file, size_t stage_count);

/// The stages of the preprocessing, and which of them is the preprocessor.
struct preprocess_pipeline {
  stages all;
  size_t cpp;
};
/// Keeps include and conditional lines as text through the preprocessor
/// (run as "<preprocessor> -BP"), and writes its output, less the first
/// line, to work_file. path "-" is the standard input. The preprocessor
/// reads the definitions setting from the environment it inherits. With a
/// quiet filter (addrsift-cpp, for -S), the text goes through
/// "<filter> -Q" first.
preprocess_pipeline preprocess_stages(const std::string& path, const std::string& preprocessor,
                                      const std::string& work_file, definitions_mode definitions,
                                      const std::string& quiet_filter = "");
/// file(1)'s description of path ("-": the standard input), then egrep,
/// which succeeds when one of the patterns matches it.
stages type_test_stages(const std::string& path, const std::string& type_patterns);

/// A command whose standard output is read through a pipe.
class pipe_reader {
 public:
  explicit pipe_reader(const words& command);
  ~pipe_reader();
  pipe_reader(const pipe_reader&) = delete;
  pipe_reader& operator=(const pipe_reader&) = delete;
  /// Reads up to the next delimiter, which is not kept; false at the end.
  bool read_record(std::string& record, char delimiter);
  /// Waits for the command to end and returns its status as run() does.
  int close();

 private:
  FILE* stream_ = nullptr;
  pid_t pid_ = -1;
};
}  // namespace shell
