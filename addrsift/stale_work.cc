#include "stale_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "batch_preprocess.h"
#include "proc_stat.h"
#include "scan_job.h"

namespace {
/// The process id that follows prefix in name, ended by the name's end or
/// a dot; 0 when there is none.
pid_t named_pid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  long long pid = 0;
  size_t n = 0;
  while (n < name.size() && n < 10 && name[n] >= '0' && name[n] <= '9') pid = pid * 10 + (name[n++] - '0');
  if (n == 0 || (n < name.size() && name[n] != '.') || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

/// When the process pid started, in seconds since the epoch; -1 when unknown.
double start_time(pid_t pid) {
  const std::string fields = proc_stat_after_name(pid);
  if (fields.empty()) return -1;
  // The 22nd field, counted after the name (the second).
  unsigned long long ticks = 0;
  int field = 2;
  for (const char* p = fields.c_str(); *p && field < 22; ++p)
    if (*p == ' ' && ++field == 22 && sscanf(p + 1, "%llu", &ticks) != 1) return -1;
  FILE* stat = fopen("/proc/stat", "re");
  if (!stat) return -1;
  long long boot = -1;
  char line[256];
  while (fgets(line, sizeof line, stat))
    if (sscanf(line, "btime %lld", &boot) == 1) break;
  fclose(stat);
  const long hz = sysconf(_SC_CLK_TCK);
  return boot < 0 || hz <= 0 ? -1 : static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(hz);
}

/// True when pid runs addrsift (or its keeper), or when that cannot be told.
bool runs_addrsift(pid_t pid) {
  char path[64], target[4096];
  snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
  const ssize_t n = readlink(path, target, sizeof target - 1);
  if (n <= 0) return true;
  target[n] = '\0';
  const char* name = strrchr(target, '/');
  return strncmp(name ? name + 1 : target, "addrsift", 8) == 0;
}

/// True when no live run of this user can own a file of pid's that last
/// changed at changed.
bool run_gone(pid_t pid, time_t changed) {
  if (pid == getpid()) return false;
  if (kill(pid, 0) != 0) return errno == ESRCH || errno == EPERM;  // EPERM: another user's process
  // The id is in use again if its process started after the file last
  // changed and runs another program (2 s: the boot time is in seconds).
  const double started = start_time(pid);
  return started > static_cast<double>(changed) + 2 && !runs_addrsift(pid);
}

/// A stale entry of dir: ours, of the kind wanted, of a run that is gone.
bool stale(int dir, const char* name, pid_t pid, mode_t kind, struct stat* st) {
  return fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0 && (st->st_mode & S_IFMT) == kind &&
         st->st_uid == geteuid() && run_gone(pid, st->st_mtime);
}

bool batch_member(std::string_view name) {
  if (name == "batch.c") return true;
  return name.size() == 12 && name[0] == 'f' && name.ends_with(".c") &&
         name.substr(1, 9).find_first_not_of("0123456789") == std::string_view::npos;
}

/// Empties a batch directory of the files a batch run makes, then removes it.
void remove_batch_directory(int parent, const char* name) {
  const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat st;
  DIR* entries = fstat(dir, &st) == 0 && st.st_uid == geteuid() ? fdopendir(dir) : nullptr;
  if (!entries) {
    close(dir);
    return;
  }
  while (const dirent* entry = readdir(entries))
    if (batch_member(entry->d_name)) unlinkat(dir, entry->d_name, 0);
  closedir(entries);
  unlinkat(parent, name, AT_REMOVEDIR);
}

/// Calls remove(dir_fd, name, pid) for every entry of path named prefix, a process id and more.
template <typename F>
void each_named(const std::string& path, std::string_view prefix, F remove) {
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  DIR* entries = fdopendir(fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (entries) {
    while (const dirent* entry = readdir(entries))
      if (const pid_t pid = named_pid(entry->d_name, prefix); pid > 0) remove(dir, entry->d_name, pid);
    closedir(entries);
  }
  close(dir);
}
}  // namespace

void remove_stale_work() {
  const std::string_view work = work_file_prefix;
  const size_t slash = work.rfind('/');
  each_named(std::string(work.substr(0, slash)), work.substr(slash + 1), [](int dir, const char* name, pid_t pid) {
    struct stat st;
    if (stale(dir, name, pid, S_IFREG, &st)) unlinkat(dir, name, 0);
  });
  each_named(batch_directory_base(), batch_directory_prefix, [](int dir, const char* name, pid_t pid) {
    struct stat st;
    if (stale(dir, name, pid, S_IFDIR, &st)) remove_batch_directory(dir, name);
  });
}
