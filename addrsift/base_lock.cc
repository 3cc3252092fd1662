#include "base_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "proc_stat.h"

namespace {
/// The process that took the lock on the file fd is open on, as /proc/locks
/// names it ("1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"); 0 when it
/// names none, or no process any more; -1 when the locks cannot be read.
pid_t lock_taker(int fd) {
  struct stat st;
  FILE* locks = fstat(fd, &st) == 0 ? fopen("/proc/locks", "re") : nullptr;
  if (!locks) return -1;
  pid_t taker = 0;
  char kind[16];
  long pid;
  unsigned major, minor;
  unsigned long inode;
  char line[512];
  while (!taker && fgets(line, sizeof line, locks)) {
    if (sscanf(line, "%*[^:]: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) == 5 &&
        std::string_view(kind) == "FLOCK" && major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
        inode == st.st_ino)
      taker = static_cast<pid_t>(pid > 0 ? pid : 0);
  }
  fclose(locks);
  return taker;
}

/// Whether a process is alive, not a zombie waiting for its parent.
bool alive(pid_t pid) {
  const std::string stat = proc_stat_after_name(pid);
  const size_t state = stat.find_first_not_of(' ');
  return state != std::string::npos && stat[state] != 'Z' && stat[state] != 'X';
}
}  // namespace

bool lock_results_base(int fd) {
  // The keeper kills a killed run's last commands at once; this bounds the
  // wait on a machine too loaded to let it.
  constexpr auto longest_wait = std::chrono::seconds(10);
  const auto until = std::chrono::steady_clock::now() + longest_wait;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
    // Where the locks cannot be read (no /proc), the lock is taken as a live run's.
    const pid_t taker = lock_taker(fd);
    if (taker < 0 || (taker > 0 && alive(taker)) || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
