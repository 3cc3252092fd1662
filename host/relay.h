#pragma once
// -w: every process of the run hands its lines to the launcher through a
// fifo in the run directory, opened for each line; the launcher completes
// the call sites and writes the lines to the report target.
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
  /// Waits up to timeout_ms for lines, then writes those that came whole.
  void pass_on(int timeout_ms);
  /// Closes and removes the fifo, so that the run directory can go.
  void close();

 private:
  int read_fd_ = -1;
  int keep_fd_ = -1;  // so that the fifo never reads as ended between writers
  std::string path_;
  std::string pending_;
};
