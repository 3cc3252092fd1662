#include "report_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output_target.h"
#include "run_protocol.h"

namespace {
// Where the launcher's own lines (the summary) go: the prepared target.
int kept_descriptor = -1;
std::string target_path;

bool refuse(const std::string& path, const char* why) {
  fprintf(stderr, "abihost: cannot write reports to %s: %s\n", path.c_str(), why);
  return false;
}

/// A fifo needs a reader now. Each process opens it by path for each line,
/// as it does a file; the launcher holds it open for the whole run, so that
/// the reader never sees its end between two lines.
bool check_fifo(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(path, errno == ENXIO ? "no process is reading this fifo" : strerror(errno));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  setenv(run_protocol::output_fifo_variable, path.c_str(), 1);
  kept_descriptor = fd;
  return true;
}

/// Any other file is opened by each process for each line, so no process
/// holds a descriptor of the host's between lines.
bool check_file(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return refuse(path, strerror(errno));
  close(fd);
  setenv(run_protocol::output_variable, path.c_str(), 1);
  target_path = path;
  return true;
}
}  // namespace

bool prepare_report_target(const std::string& path) {
  using namespace run_protocol;
  unsetenv(output_variable);
  unsetenv(output_fifo_variable);
  if (path.empty()) {
    // Standard error as it is now; empty when closed, and then nothing is written.
    char id[64];
    format_output_identity(2, id, sizeof id);
    setenv(stderr_variable, id, 1);
    return true;
  }
  unsetenv(stderr_variable);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(path, strerror(EISDIR));
    if (S_ISFIFO(st.st_mode)) return check_fifo(path);
    if (S_ISSOCK(st.st_mode)) return refuse(path, "a socket cannot be opened as a file");
  }
  return check_file(path);
}

void write_to_report_target(const std::string& text, int lines, run_protocol::run_counters* counters) {
  int fd = kept_descriptor >= 0 ? kept_descriptor : 2;
  if (!target_path.empty()) fd = open(target_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  int error = fd < 0 ? errno : 0;
  for (size_t done = 0; fd >= 0 && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!target_path.empty() && fd >= 0) close(fd);
  if (!error || !counters) return;
  using namespace run_protocol;
  const lost_reason reason = error == EPIPE                     ? lost_reader_gone
                             : error == EMFILE || error == ENFILE ? lost_no_descriptor
                                                                 : lost_write_failed;
  if (reason == lost_write_failed && !counters->first_write_error) counters->first_write_error = error;
  __atomic_fetch_add(&counters->lost[reason], static_cast<unsigned long>(lines), __ATOMIC_RELAXED);
}
