#include "report_target.h"

#include <fcntl.h>
#include <sys/resource.h>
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

/// The highest free descriptor below the soft limit: the one a program is
/// least likely to ask for by number.
int highest_free_descriptor() {
  struct rlimit limit;
  long top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                 ? static_cast<long>(limit.rlim_cur) - 1
                 : 1023;
  if (top > 65535) top = 65535;
  for (long fd = top; fd > 2; --fd)
    if (fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) return static_cast<int>(fd);
  return -1;
}

/// A fifo needs a reader now, and a descriptor held for the whole run: each
/// process opening it anew could block, and closing it would end the reader.
bool hand_down_fifo(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(path, errno == ENXIO ? "no process is reading this fifo" : strerror(errno));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int high = highest_free_descriptor();
  const int kept = high < 0 ? -1 : fcntl(fd, F_DUPFD, high);
  close(fd);
  if (kept < 0) return refuse(path, "no descriptor is free for it");
  char text[96];
  format_output_descriptor(kept, text, sizeof text);
  setenv(run_protocol::output_fd_variable, text, 1);
  kept_descriptor = kept;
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
  unsetenv(output_fd_variable);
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
    if (S_ISFIFO(st.st_mode)) return hand_down_fifo(path);
    if (S_ISSOCK(st.st_mode)) return refuse(path, "a socket cannot be opened as a file");
  }
  return check_file(path);
}

std::string make_run_directory() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + run_protocol::run_dir_template;
  if (!mkdtemp(dir.data())) return {};
  setenv(run_protocol::run_dir_variable, dir.c_str(), 1);
  return dir;
}

void finish_run_directory(const std::string& dir, const std::string& target) {
  if (dir.empty()) return;
  const std::string marker = dir + "/" + run_protocol::write_error_file;
  char why[256] = "";
  const int fd = open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t n = read(fd, why, sizeof why - 1);
    why[n > 0 ? n : 0] = '\0';
    close(fd);
    fprintf(stderr, "abihost: reports could not all be written to %s: %s\n",
            target.empty() ? "standard error" : target.c_str(), why);
  }
  unlink(marker.c_str());
  rmdir(dir.c_str());
}

void write_to_report_target(const std::string& text) {
  int fd = kept_descriptor >= 0 ? kept_descriptor : 2;
  if (!target_path.empty()) fd = open(target_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (!target_path.empty()) close(fd);
}
