#pragma once
// -c and -w: every process of the run hands its lines to the launcher
// through a fifo in the run directory, opened for each line; the launcher
// counts them (-c) or completes their call sites and writes them to the
// report target (-w).
#include <functional>
#include <string>

class relay {
 public:
  relay() = default;
  ~relay();
  relay(const relay&) = delete;
  relay& operator=(const relay&) = delete;

  /// Makes the fifo and tells the processes of the run where it is.
  bool open(const std::string& run_dir);
  bool active() const { return read_fd_ >= 0; }
  int descriptor() const { return read_fd_; }
  /// Hands each whole line that has come (without its newline) to take.
  void pass_on(const std::function<void(const std::string&)>& take);
  /// Closes and removes the fifo: from now on a process of the run that
  /// outlives the program finds no launcher.
  void close();

 private:
  int read_fd_ = -1;
  int keep_fd_ = -1;  // so that the fifo never reads as ended between writers
  std::string path_;
  std::string pending_;
};
