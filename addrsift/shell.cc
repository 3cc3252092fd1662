#include "shell.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace shell {
std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

int run(const std::string& command) {
  fflush(nullptr);
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return (status >> 8) & 0xff;
}

pipe_reader::pipe_reader(const std::string& command) {
  fflush(nullptr);
  stream_ = popen(command.c_str(), "r");
}

pipe_reader::~pipe_reader() { close(); }

bool pipe_reader::read_piece(std::string& piece) {
  char buf[1024];
  if (!stream_ || !fgets(buf, sizeof buf, stream_)) return false;
  piece = buf;
  return true;
}

void pipe_reader::close() {
  if (stream_) pclose(stream_);
  stream_ = nullptr;
}
}  // namespace shell

void execute_verify_path(const std::string& path, const std::string& command, int mode) {
  if (shell::run(command) != 0 && access(path.c_str(), mode) != 0) {
    fprintf(stderr, "\nCannot access \"%s\". Terminating...\n", path.c_str());
    exit(2);
  }
}
