/*
 * Makes the run's fifo, drains it without blocking and cuts the bytes into lines. open comes
 * before pass_on, which keeps unfinished text for its next call. close can be repeated, as it
 * resets what it released.
 */
#include "relay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "run_protocol.h"

relay::~relay() { close(); }

void relay::close() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (keep_fd_ >= 0) ::close(keep_fd_);
  if (!path_.empty()) unlink(path_.c_str());
  read_fd_ = keep_fd_ = -1;
  path_.clear();
}

bool relay::open(const std::string& run_dir) {
  path_ = run_dir + "/" + run_protocol::relay_fifo_file;
  if (mkfifo(path_.c_str(), 0600) != 0) return false;
  read_fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The read end must be open first: a nonblocking open for writing fails without a reader.
  keep_fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (read_fd_ < 0 || keep_fd_ < 0) return false;
  setenv(run_protocol::relay_variable, path_.c_str(), 1);
  return true;
}

void relay::pass_on(const std::function<void(const std::string&)>& take) {
  char buf[65536];
  for (ssize_t n; (n = read(read_fd_, buf, sizeof buf)) > 0;) pending_.append(buf, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
    take(pending_.substr(start, end - start));
  // After "ab\ncd", take has had "ab" and "cd" stays.
  pending_.erase(0, start);
}
