#include "child_start.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>

#include "child_group.h"
#include "interrupt.h"
#include "program_path.h"

extern char** environ;

namespace {
/// What the child does between its start and exec: only async-signal-safe
/// calls, and nothing written but its own stack, since it runs in the
/// memory of the thread that started it.
struct child_setup {
  const char* path;
  char* const* argv;
  child_io io;
  int report;
  pid_t group;  // 0: the parent's
  pid_t parent;
  sigset_t mask;        // the starting thread's, given back to it
  sigset_t child_mask;  // the same without the run's own handled signals
  child_limits limits;
};

void set_limit(int resource, rlim_t value) {
  const struct rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

/// Makes fd the child's descriptor `to`, open across exec.
bool place(int fd, int to) {
  if (fd < 0) return true;
  if (fd == to) return fcntl(to, F_SETFD, 0) == 0;
  return dup2(fd, to) == to;
}

/// Tells the starting process why the child could not become the program,
/// as a failed exec does: an exit status alone would read as the program's.
[[noreturn]] void fail_start(const child_setup& s) {
  const int error = errno;
  if (write(s.report, &error, sizeof error) < 0) _exit(127);
  _exit(127);
}

[[noreturn]] void become_child(const child_setup& s) {
  if (s.group > 0) setpgid(0, s.group);
  // It dies with the process that started it, even by a kill -9.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != s.parent) _exit(127);
  if (!place(s.io.in, 0) || !place(s.io.out, 1) || !place(s.io.err, 2)) fail_start(s);
  // A limit that is reached kills at once (soft and hard alike), and no core is left behind.
  set_limit(RLIMIT_CORE, 0);
  if (s.limits.memory_bytes) set_limit(RLIMIT_DATA, s.limits.memory_bytes);
  if (s.limits.cpu_seconds) set_limit(RLIMIT_CPU, s.limits.cpu_seconds);
  sigprocmask(SIG_SETMASK, &s.child_mask, nullptr);
  execve(s.path, s.argv, environ);
  fail_start(s);
}

constexpr size_t child_stack_size = 64 * 1024;

int start(void* setup) { become_child(*static_cast<const child_setup*>(setup)); }
}  // namespace

pid_t start_child(const std::vector<std::string>& argv, const child_io& io, const child_limits& limits) {
  const std::string path = program_path(argv[0]);
  if (path.empty()) return errno = ENOENT, -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  child_setup setup = {path.c_str(), args.data(), io, report[1], child_group::id(), getpid(), {}, {}, limits};
  // Signals wait until the child has its own memory: a handler must not
  // run in it while it shares this thread's.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &setup.mask);
  // A worker thread holds the run's signals for the main one; a command
  // takes them as it would have.
  setup.child_mask = setup.mask;
  const sigset_t held = interrupt::handled_signals();
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&held, sig) == 1) sigdelset(&setup.child_mask, sig);
  // The child shares this memory until it execs, with this thread held
  // meanwhile: a fork would mark every page of a large scan for copying,
  // and each later write would fault.
  const auto child_stack = std::make_unique_for_overwrite<char[]>(child_stack_size);
  const pid_t pid = clone(start, child_stack.get() + child_stack_size, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  const int clone_error = errno;
  if (pid > 0 && setup.group > 0) setpgid(pid, setup.group);
  sigprocmask(SIG_SETMASK, &setup.mask, nullptr);
  close(report[1]);
  int exec_error = 0;
  const bool exec_failed = pid > 0 && read(report[0], &exec_error, sizeof exec_error) == sizeof exec_error;
  close(report[0]);
  if (pid < 0) return errno = clone_error, -1;
  if (exec_failed) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return errno = exec_error, -1;
  }
  return pid;
}
