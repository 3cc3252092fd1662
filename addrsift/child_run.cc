#include "child_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "child_group.h"

extern char** environ;

namespace {
child_watcher watcher = nullptr;

bool fail(std::string* err, const std::string& what, int error) {
  *err = what + ": " + strerror(error);
  return false;
}

/// name as execvp finds it on PATH; empty when it is nowhere.
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  const std::string dirs = path ? path : "/bin:/usr/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

/// What the child does between its start and exec: only async-signal-safe
/// calls, and nothing written but its own stack, since it runs in the
/// memory of the thread that started it.
struct child_setup {
  const char* path;
  char* const* argv;
  int in, out, report;
  bool set_group;
  pid_t group;  // 0: a group of its own
  pid_t parent;
  sigset_t mask;
  child_limits limits;
};

void set_limit(int resource, rlim_t value) {
  const struct rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

[[noreturn]] void become_child(const child_setup& s) {
  if (s.set_group) setpgid(0, s.group);
  // It dies with the process that reads its output, even by a kill -9.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != s.parent) _exit(127);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (dup2(s.in, 0) < 0 || dup2(s.out, 1) < 0 || null < 0 || dup2(null, 2) < 0) _exit(127);
  // A limit that is reached kills at once (soft and hard alike), and no core is left behind.
  set_limit(RLIMIT_CORE, 0);
  if (s.limits.memory_bytes) set_limit(RLIMIT_DATA, s.limits.memory_bytes);
  if (s.limits.cpu_seconds) set_limit(RLIMIT_CPU, s.limits.cpu_seconds);
  sigprocmask(SIG_SETMASK, &s.mask, nullptr);
  execve(s.path, s.argv, environ);
  const int error = errno;
  if (write(s.report, &error, sizeof error) < 0) _exit(127);
  _exit(127);
}

constexpr size_t child_stack_size = 64 * 1024;

int start_child(void* setup) { become_child(*static_cast<const child_setup*>(setup)); }

/// Kills a child and the processes it started (the cpp driver runs cc1):
/// it is stopped first, so that it starts no more and its children stay
/// its own while they are found.
void kill_tree(pid_t pid) {
  kill(pid, SIGSTOP);
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end;
      const long child = strtol(entry->d_name, &end, 10);
      if (*end != '\0' || child <= 0) continue;
      char path[64], stat_text[512];
      snprintf(path, sizeof path, "/proc/%ld/stat", child);
      FILE* in = fopen(path, "re");
      if (!in) continue;
      const size_t n = fread(stat_text, 1, sizeof stat_text - 1, in);
      fclose(in);
      stat_text[n] = '\0';
      // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
      const char* after_name = strrchr(stat_text, ')');
      char state;
      long parent;
      if (after_name && sscanf(after_name + 1, " %c %ld", &state, &parent) == 2 && parent == pid)
        kill(static_cast<pid_t>(child), SIGKILL);
    }
    closedir(proc);
  }
  kill(pid, SIGKILL);
}

/// Reads the child's output up to its bound and its wall time; kills it
/// when it passes either.
bool read_output(int fd, pid_t pid, const child_limits& limits, child_result* result, std::string* err) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::seconds(limits.wall_seconds);
  char buf[65536];
  for (;;) {
    int timeout = -1;
    if (limits.wall_seconds) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      timeout = left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0;
    }
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(err, "poll", errno);
    if (ready == 0) {
      if (clock::now() < deadline) continue;
      result->timed_out = true;
      kill_tree(pid);
      return true;
    }
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(err, "read", errno);
    }
    if (limits.output_bytes && result->out.size() + static_cast<size_t>(n) > limits.output_bytes) {
      result->output_cut = true;
      kill_tree(pid);
      return true;
    }
    result->out.append(buf, static_cast<size_t>(n));
  }
}
}  // namespace

void watch_children(child_watcher w) { watcher = w; }

int memory_file(std::string_view text, std::string* err) {
  const int fd = memfd_create("addrsift-input", MFD_CLOEXEC);
  if (fd < 0) {
    fail(err, "memfd_create", errno);
    return -1;
  }
  for (size_t off = 0; off < text.size();) {
    const ssize_t n = write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(err, "write", n < 0 ? errno : ENOSPC);
      close(fd);
      return -1;
    }
    off += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err,
               const child_limits& limits) {
  const std::string path = program_path(argv[0]);
  if (path.empty()) return fail(err, "cannot start " + argv[0], ENOENT);
  const int in = memory_file(input, err);
  if (in < 0) return false;
  int out[2], report[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in);
    return fail(err, "pipe", errno);
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(in);
    close(out[0]);
    close(out[1]);
    return fail(err, "pipe", errno);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  child_setup setup = {path.c_str(),       args.data(),       in,       out[1], report[1],
                       watcher != nullptr, child_group::id(), getpid(), {},     limits};
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &setup.mask);
  // The child shares this memory until it execs, with this thread held
  // meanwhile: a fork would mark every page of a large scan for copying,
  // and each later write would fault.
  const auto child_stack = std::make_unique_for_overwrite<char[]>(child_stack_size);
  const pid_t pid = clone(start_child, child_stack.get() + child_stack_size, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  const int fork_error = errno;
  if (pid > 0 && setup.set_group) setpgid(pid, setup.group == 0 ? pid : setup.group);
  if (pid > 0 && watcher) watcher(pid, true);
  sigprocmask(SIG_SETMASK, &setup.mask, nullptr);
  close(in);
  close(out[1]);
  close(report[1]);
  int exec_error = 0;
  const bool exec_failed = pid > 0 && read(report[0], &exec_error, sizeof exec_error) == sizeof exec_error;
  close(report[0]);
  if (pid < 0 || exec_failed) {
    close(out[0]);
    if (pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      if (watcher) watcher(pid, false);
    }
    return fail(err, "cannot start " + argv[0], pid < 0 ? fork_error : exec_error);
  }
  result->out.clear();
  result->output_cut = result->timed_out = false;
  const bool read_ok = read_output(out[0], pid, limits, result, err);
  close(out[0]);
  // A child that read_output gave up on is still to be ended.
  if (!read_ok) kill_tree(pid);
  struct rusage usage {};
  int raw = 0;
  pid_t waited;
  while ((waited = wait4(pid, &raw, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (watcher) watcher(pid, false);
  if (waited < 0) return fail(err, "waitpid", errno);
  result->raw_status = raw;
  result->cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result->max_rss_bytes = static_cast<unsigned long long>(usage.ru_maxrss) * 1024;
  return read_ok;
}
