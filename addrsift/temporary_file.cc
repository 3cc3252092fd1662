#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "interrupt.h"
#include "safe_files.h"

namespace {
int create_exclusive(const std::string& path) { return open_no_follow(path, O_WRONLY | O_CREAT | O_EXCL, 0600); }
}  // namespace

temporary_file::~temporary_file() { remove(); }

bool temporary_file::create(const std::string& path) {
  remove();
  // Recorded for removal before it exists, so that no signal comes between.
  path_ = path;
  interrupt::add_temporary(path_.c_str());
  int fd = create_exclusive(path);
  struct stat st;
  // A file of ours left by an earlier run with the same process id may go.
  if (fd < 0 && errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      unlink(path.c_str()) == 0)
    fd = create_exclusive(path);
  if (fd < 0) {
    const int error = errno;
    interrupt::remove_temporary(path_.c_str());
    path_.clear();
    errno = error;
    return false;
  }
  close(fd);
  return true;
}

void temporary_file::remove() {
  if (path_.empty()) return;
  interrupt::remove_temporary(path_.c_str());
  unlink(path_.c_str());
  path_.clear();
}
