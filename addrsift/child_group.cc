#include "child_group.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace child_group {
namespace {
pid_t group = 0;
// The write end of the keeper's pipe, held open by the run alone, never read.
int lifeline = -1;

/// The keeper: it reads a pipe that only the run can write to, so the read
/// ends when the run is gone, and then kills its own group.
[[noreturn]] void keep(int life) {
  // Only the end of the run ends the keeper; its group is no terminal's
  // foreground, but a kill by name could still reach it.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
  // Never another group: the run's own may hold the user's other commands.
  if (setpgid(0, 0) != 0 && getpgrp() != getpid()) _exit(1);
  // Nothing of the run's stays open here: a lock or an output held by the
  // keeper would outlive the run.
  dup2(life, 0);
  close_range(1, ~0U, 0);
  char c;
  while (read(0, &c, 1) < 0 && errno == EINTR) {
  }
  kill(0, SIGKILL);
  _exit(0);
}
}  // namespace

bool start() {
  if (group > 0) return true;
  int life[2], ready[2];
  if (pipe2(life, O_CLOEXEC) != 0) return false;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(life[0]);
    close(life[1]);
    return false;
  }
  const pid_t middle = fork();
  if (middle == 0) {
    // The keeper is a grandchild, so that the run's waits for its commands
    // never see it.
    pid_t keeper = fork();
    if (keeper == 0) keep(life[0]);
    if (keeper > 0 && setpgid(keeper, keeper) != 0) keeper = -1;
    _exit(write(ready[1], &keeper, sizeof keeper) == sizeof keeper ? 0 : 1);
  }
  const int fork_error = errno;
  close(life[0]);
  close(ready[1]);
  pid_t keeper = -1;
  if (middle > 0) {
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (read(ready[0], &keeper, sizeof keeper) != sizeof keeper) keeper = -1;
  }
  close(ready[0]);
  if (keeper <= 0) {
    close(life[1]);
    errno = middle < 0 ? fork_error : EAGAIN;
    return false;
  }
  group = keeper;
  lifeline = life[1];
  return true;
}

pid_t id() { return group; }
}  // namespace child_group
