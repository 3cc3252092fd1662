#pragma once
// The one place where addrsift talks to the shell.
#include <cstdio>
#include <string>

namespace shell {
/// Quotes text so that /bin/sh reads it as one word, whatever it holds.
std::string quote(const std::string& text);

/// Runs a command through /bin/sh and returns its exit status
/// (bits 8 to 15 of what system() returns), or -1 when it could not run.
int run(const std::string& command);

/// A command whose standard output is read through a pipe.
class pipe_reader {
 public:
  explicit pipe_reader(const std::string& command);
  ~pipe_reader();
  pipe_reader(const pipe_reader&) = delete;
  pipe_reader& operator=(const pipe_reader&) = delete;
  bool started() const { return stream_ != nullptr; }
  /// Reads the next piece of at most 1023 characters; false at the end.
  bool read_piece(std::string& piece);
  /// Waits for the command to end.
  void close();

 private:
  FILE* stream_;
};
}  // namespace shell

/// Runs a command that must leave path behind (mode 7 for a directory, 6 for
/// a file); ends the program with status 2 when it failed and the path is not
/// accessible.
void execute_verify_path(const std::string& path, const std::string& command, int mode);
