#include "run_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "run_protocol.h"

namespace {
// The only names a run directory ever held (the later two by earlier
// versions): nothing else is removed.
constexpr const char* run_files[] = {run_protocol::relay_fifo_file, "write-error", "lines"};
// A directory younger than this may be a live run between making it and
// locking it.
constexpr time_t settle_seconds = 5;

std::string temporary_directory() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp == '/' ? tmp : "/tmp";
}

bool is_private_directory_of_mine(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 07777) == 0700;
}

/// A run directory of this user whose launcher no longer holds its lock.
void remove_if_dead(int parent, const char* name) {
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !is_private_directory_of_mine(st) ||
      st.st_mtime > time(nullptr) - settle_seconds)
    return;
  const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  if (fstat(dir, &st) == 0 && is_private_directory_of_mine(st) && flock(dir, LOCK_EX | LOCK_NB) == 0) {
    for (const char* file : run_files) unlinkat(dir, file, 0);
    unlinkat(parent, name, AT_REMOVEDIR);
  }
  close(dir);
}

void remove_dead_runs(const std::string& tmp) {
  DIR* listing = opendir(tmp.c_str());
  if (!listing) return;
  const std::string prefix(run_protocol::run_dir_template, strlen(run_protocol::run_dir_template) - 6);
  while (const dirent* entry = readdir(listing))
    if (!strncmp(entry->d_name, prefix.c_str(), prefix.size()) &&
        strlen(entry->d_name) == strlen(run_protocol::run_dir_template))
      remove_if_dead(dirfd(listing), entry->d_name);
  closedir(listing);
}
}  // namespace

std::string make_run_directory() {
  const std::string tmp = temporary_directory();
  remove_dead_runs(tmp);
  std::string dir = tmp + "/" + run_protocol::run_dir_template;
  if (!mkdtemp(dir.data())) return {};
  // Held until the launcher ends, unseen by the program.
  const int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    rmdir(dir.c_str());
    return {};
  }
  setenv(run_protocol::run_dir_variable, dir.c_str(), 1);
  return dir;
}

void finish_run_directory(const std::string& dir) {
  if (dir.empty()) return;
  for (const char* file : run_files) unlink((dir + "/" + file).c_str());
  rmdir(dir.c_str());
}
