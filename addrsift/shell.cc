/*
 * Runs outside commands for the scan and reports how they ended. A command given as text goes
 * through /bin/sh and one given as words is started directly; both meet in spawn. run waits for
 * its command, while start returns the pid and leaves the waiting to the caller, who decodes the
 * raw status with ended. pipeline makes the shell write each stage's status to a file, which
 * pipeline_statuses reads once the command is over.
 */
#include "shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "child_start.h"
#include "sed_stages.h"
#include "tools.h"

namespace shell {
namespace {
words through_shell(const std::string& command) { return {"/bin/sh", "-c", command}; }

/// Starts a command; -1 when it cannot start.
pid_t spawn(const words& command, int out_fd, int in_fd = -1) {
  // What this process printed goes before anything the command prints.
  fflush(nullptr);
  return start_child(command, {in_fd, out_fd});
}

// A death by signal becomes 128 plus the signal's number, as a shell reports it: SIGPIPE (13)
// gives 141.
int status_of(int raw) {
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WEXITSTATUS(raw);
}

int wait_for(pid_t pid) {
  int raw;
  // A wait interrupted by a signal is taken up again; any other error gives -1, which no exit
  // status equals.
  while (waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  return status_of(raw);
}

int run_words(const words& command, int out_fd) {
  pid_t pid = spawn(command, out_fd);
  return pid < 0 ? -1 : wait_for(pid);
}
}  // namespace

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so they are closed, an escaped quote is added
    // and they are opened again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

int run(const std::string& command) { return run_words(through_shell(command), -1); }

pid_t start(const std::string& command, int out_fd, int in_fd) { return spawn(through_shell(command), out_fd, in_fd); }
pid_t start(const words& command, int out_fd) { return spawn(command, out_fd); }
int ended(int raw) { return status_of(raw); }

int run(const words& command, int out_fd) { return run_words(command, out_fd); }

bool make_directory(const std::string& dir) {
  return run(std::string(tools::mkdir) + " -p " + quote(dir) + " > /dev/null 2>&1") == 0;
}

void remove_files(const std::vector<std::string>& paths) {
  std::string command = std::string(tools::rm) + " -f";
  for (const std::string& path : paths) command.append(" ").append(quote(path));
  run(command + " >/dev/null 2>&1");
}

bool files_differ(const std::string& a, const std::string& b) {
  // diff exits with 2 on trouble, so a file it cannot read counts as different.
  return run(std::string(tools::diff) + " " + quote(a) + " " + quote(b) + " >/dev/null 2>&1") != 0;
}

std::string pipeline(const stages& stages, const std::string& status_file) {
  std::string command = "{ ";
  for (size_t i = 0; i < stages.size(); ++i) {
    // The stages run side by side and may end in any order, so each status line starts with its
    // stage's number, as in "1 0".
    command += (i ? " | { " : "{ ") + stages[i] + "; echo \"" + std::to_string(i) + " $?\" >&3; }";
  }
  return command + "; } 3> " + quote(status_file);
}

std::vector<int> pipeline_statuses(const std::string& status_file, size_t stage_count) {
  // A stage that left no line keeps -1.
  std::vector<int> statuses(stage_count, -1);
  FILE* in = fopen(status_file.c_str(), "re");
  if (!in) return statuses;
  unsigned stage;
  int status;
  while (fscanf(in, "%u %d", &stage, &status) == 2)
    if (stage < stage_count) statuses[stage] = status;
  fclose(in);
  return statuses;
}

preprocess_pipeline preprocess_stages(const std::string& path, const std::string& preprocessor,
                                      const std::string& work_file, definitions_mode definitions,
                                      const std::string& quiet_filter) {
  const std::string sed = tools::sed;
  const std::string first = sed + " -e " + quote(sed_stages::first_stage_script(definitions));
  stages all;
  if (quiet_filter.empty()) {
    all.push_back(first + " " + quote(path));
  } else {
    all.push_back(quote(quiet_filter) + " -Q" + (path == "-" ? "" : " < " + quote(path)));
    all.push_back(first);
  }
  // The preprocessor's position: 1 after sed alone, 2 when the quiet filter comes first.
  const size_t cpp = all.size();
  all.push_back(quote(preprocessor) + (definitions == definitions_mode::unexpanded ? " -BPU" : " -BP") + " 2>&1");
  all.push_back(sed + " -e 's/_#_include/#include/' -e 's/_#_end/#end/' -e 's/_#_if/#if/' -e 's/_#_else/#else/'");
  // sed's w command takes the rest of the script as the file name, so work_file must come last.
  all.push_back(sed + " -e " + quote("2,$w " + work_file) + " > /dev/null 2>&1");
  return {all, cpp};
}

stages type_test_stages(const std::string& path, const std::string& type_patterns) {
  return {std::string(tools::file) + " -b " + quote(path),
          std::string(tools::egrep) + " -f " + quote(type_patterns) + " >/dev/null 2>&1"};
}

pipe_reader::pipe_reader(const words& command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // This process must then close its own write end, or reading would never reach the end of the
  // output.
  pid_ = spawn(command, fds[1]);
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  stream_ = fdopen(fds[0], "r");
}

pipe_reader::~pipe_reader() { close(); }

bool pipe_reader::read_record(std::string& record, char delimiter) {
  if (!stream_) return false;
  record.clear();
  int c;
  while ((c = getc(stream_)) != EOF && c != delimiter) record += static_cast<char>(c);
  // A last record without a delimiter still counts.
  return c != EOF || !record.empty();
}

int pipe_reader::close() {
  // Closing before the wait lets a command blocked on a full pipe end instead of hanging both
  // sides.
  if (stream_) fclose(stream_);
  stream_ = nullptr;
  int status = pid_ < 0 ? -1 : wait_for(pid_);
  pid_ = -1;
  return status;
}
}  // namespace shell
