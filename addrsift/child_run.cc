#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace {
child_watcher watcher = nullptr;

bool fail(std::string* err, const std::string& what, int error) {
  *err = what + ": " + strerror(error);
  return false;
}

bool read_all(int fd, std::string* out, std::string* err) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(err, "read", errno);
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

int wait_child(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  return raw;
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

bool run_child(const std::vector<std::string>& argv, std::string_view input, child_result* result, std::string* err) {
  const int in = memory_file(input, err);
  if (in < 0) return false;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in);
    return fail(err, "pipe", errno);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, before;
  if (watcher) {
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    posix_spawnattr_setsigmask(&attr, &before);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  if (watcher) {
    if (spawned == 0) watcher(pid, true);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(in);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return fail(err, "cannot start " + argv[0], spawned);
  }
  result->out.clear();
  const bool read_ok = read_all(out[0], &result->out, err);
  close(out[0]);
  result->raw_status = wait_child(pid);
  if (watcher) watcher(pid, false);
  if (result->raw_status < 0) return fail(err, "waitpid", errno);
  return read_ok;
}
