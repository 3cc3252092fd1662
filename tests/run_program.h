#pragma once
// Runs a program with arguments and standard input in a directory, and
// returns what it wrote to standard error and its exit status.
#include <filesystem>
#include <string>
#include <vector>

struct program_result {
  int pid = 0;
  int status = -1;  // exit status, or 128 + signal
  std::string err;
  std::string out;
  bool timed_out = false;  // killed after the time it was given
};

/// With timeout_seconds, a program still running by then is killed, so
/// that a hang fails the test instead of stopping it.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input = "", const std::filesystem::path& cwd = {},
                           int timeout_seconds = 0);

/// A scratch directory removed with everything in it at the end of a test.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
