/*
 * Runs a child program with its standard streams bound to temporary files instead of pipes, so
 * large output cannot fill a pipe and stall the child while the parent waits. The input is written
 * in full before the fork, and both outputs are read back only after the child has been reaped.
 * The scratch directory and file helpers give tests a place to work in.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {
int temp_file(const std::string& content) {
  char name[] = "/tmp/run_program.XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  // The open descriptor keeps the file alive without its name, so nothing stays in /tmp once the
  // last copy closes.
  unlink(name);
  if (!content.empty() && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    throw std::runtime_error("write");
  // The child shares this offset through dup2; without the rewind it would start reading at end of
  // file.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string slurp(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}
}  // namespace

program_result run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                           const fs::path& cwd, int timeout_seconds) {
  int in = temp_file(input), out = temp_file(""), err = temp_file("");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio flushing inherited from the test process.
    _exit(127);
  }
  close(in);
  int status = 0;
  program_result result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (timeout_seconds > 0 && waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Without a timeout the loop never waits; after an ordinary exit it has already reaped the
  // child.
  if (timeout_seconds <= 0 || result.timed_out) waitpid(pid, &status, 0);
  result.pid = pid;
  // Death by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

scratch_dir::scratch_dir() {
  char name[] = "/tmp/portkit-test.XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  path_ = name;
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
