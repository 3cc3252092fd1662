#include "child_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proc_stat.h"
#include "whole_file.h"

namespace {
bool fail(std::string* err, const std::string& what, int error) {
  *err = what + ": " + strerror(error);
  return false;
}

/// Kills a child and the processes it started (the cpp driver runs cc1):
/// it is stopped first, so that it starts no more and its children stay
/// its own while they are found.
void kill_tree(pid_t pid) {
  kill(pid, SIGSTOP);
  siginfo_t info;
  // WEXITED ends this wait when the child is already dead rather than stopped, and WNOWAIT leaves
  // its status in place for the wait4 in run_child.
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end;
      const long child = strtol(entry->d_name, &end, 10);
      if (*end != '\0' || child <= 0) continue;
      // "state ppid ..."
      const std::string fields = proc_stat_after_name(static_cast<pid_t>(child));
      char state;
      long parent;
      if (sscanf(fields.c_str(), " %c %ld", &state, &parent) == 2 && parent == pid)
        kill(static_cast<pid_t>(child), SIGKILL);
    }
    closedir(proc);
  }
  // The parent goes last: once it is dead its children get another parent, and the match on pid
  // above would miss them.
  kill(pid, SIGKILL);
}

// Of the child's standard error, its last words are kept: what made it fail.
constexpr size_t err_tail_bytes = 4096;

/// Reads the child's output up to its bound and its wall time, and the end
/// of its standard error; kills it when it passes either bound.
bool read_output(int fd, int err_fd, pid_t pid, const child_limits& limits, child_result* result, std::string* err) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::seconds(limits.wall_seconds);
  char buf[65536];
  pollfd p[2] = {{fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  for (;;) {
    if (p[0].fd < 0 && p[1].fd < 0) return true;
    int timeout = -1;
    if (limits.wall_seconds) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      timeout = left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0;
    }
    const int ready = poll(p, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(err, "poll", errno);
    if (ready == 0) {
      if (clock::now() < deadline) continue;
      result->timed_out = true;
      kill_tree(pid);
      return true;
    }
    for (pollfd& q : p) {
      if (q.fd < 0 || q.revents == 0) continue;
      const ssize_t n = read(q.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(err, "read", errno);
      if (n == 0) {
        q.fd = -1;
        continue;
      }
      if (&q == &p[1]) {
        result->err_tail.append(buf, static_cast<size_t>(n));
        if (result->err_tail.size() > err_tail_bytes)
          result->err_tail.erase(0, result->err_tail.size() - err_tail_bytes);
        continue;
      }
      if (limits.output_bytes && result->out.size() + static_cast<size_t>(n) > limits.output_bytes) {
        result->output_cut = true;
        kill_tree(pid);
        return true;
      }
      result->out.append(buf, static_cast<size_t>(n));
    }
  }
}

/// This process's own peak resident size, in bytes.
unsigned long long own_peak_bytes() {
  struct rusage self {};
  getrusage(RUSAGE_SELF, &self);
  return static_cast<unsigned long long>(self.ru_maxrss) * 1024;
}
}  // namespace

int memory_file(std::string_view text, std::string* err) {
  const int fd = memfd_create("addrsift-input", MFD_CLOEXEC);
  if (fd < 0) {
    fail(err, "memfd_create", errno);
    return -1;
  }
  if (!write_all(fd, text)) {
    fail(err, "write", errno);
    close(fd);
    return -1;
  }
  // The child reads from the offset the write left behind, so without this it would see an empty
  // input.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err,
               const child_limits& limits) {
  const int in = memory_file(input, err);
  if (in < 0) return false;
  int out[2], errors[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in);
    return fail(err, "pipe", errno);
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    const int error = errno;
    close(in);
    close(out[0]);
    close(out[1]);
    return fail(err, "pipe", error);
  }
  const unsigned long long own_peak = own_peak_bytes();
  const pid_t pid = start_child(argv, {in, out[1], errors[1]}, limits);
  const int start_error = errno;
  close(in);
  close(out[1]);
  close(errors[1]);
  if (pid < 0) {
    close(out[0]);
    close(errors[0]);
    return fail(err, "cannot start " + argv[0], start_error);
  }
  result->out.clear();
  result->err_tail.clear();
  result->output_cut = result->timed_out = false;
  const bool read_ok = read_output(out[0], errors[0], pid, limits, result, err);
  close(out[0]);
  close(errors[0]);
  // A child that read_output gave up on is still to be ended.
  if (!read_ok) kill_tree(pid);
  struct rusage usage {};
  int raw = 0;
  pid_t waited;
  while ((waited = wait4(pid, &raw, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (waited < 0) return fail(err, "waitpid", errno);
  result->raw_status = raw;
  result->cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Our peak may have grown while it ran (another thread's work): it is
  // read again, and what lies under either reading is not the child's.
  const unsigned long long peak = static_cast<unsigned long long>(usage.ru_maxrss) * 1024;
  result->max_rss_bytes = peak > std::max(own_peak, own_peak_bytes()) ? peak : 0;
  return read_ok;
}
