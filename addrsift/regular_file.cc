#include "regular_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr int open_flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

/// Opens path through no symbolic link at all, so that a directory swapped
/// for a link leads nowhere either.
int open_without_links(const std::string& path) {
  open_how how{};
  how.flags = open_flags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // A kernel or sandbox without openat2: the last part at least.
  return ::open(path.c_str(), open_flags);
}

int refuse(open_refusal* why, mode_t mode) {
  *why = {};
  if (S_ISLNK(mode))
    why->link = true;
  else
    why->not_regular = mode & S_IFMT;
  return -1;
}
}  // namespace

int open_regular_file(const std::string& path, links_refused refused, open_refusal* why) {
  *why = {};
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return why->error = errno, -1;
  if (!S_ISREG(st.st_mode)) return refuse(why, st.st_mode);
  const int fd = refused == links_refused::whole_path ? open_without_links(path) : ::open(path.c_str(), open_flags);
  if (fd < 0) {
    const int error = errno;
    // The path may have changed since: what it holds now says which link it was.
    if (error == ELOOP && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return refuse(why, S_IFLNK);
    if (error == ELOOP) return why->link_on_path = true, -1;
    return why->error = error, -1;
  }
  // What is read is what fstat sees, whatever the path names by now.
  const bool examined = fstat(fd, &st) == 0;
  if (examined && S_ISREG(st.st_mode)) return fd;
  const int error = errno;
  close(fd);
  if (!examined) return why->error = error, -1;
  return refuse(why, st.st_mode);
}
