#include "source_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_run.h"

namespace {
constexpr int open_flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

/// Opens path through no symbolic link at all: a directory of the tree
/// swapped for a link leads nowhere either. The listed paths hold none,
/// since the search root is a resolved path and find follows no link.
int open_without_links(const std::string& path) {
  open_how how{};
  how.flags = open_flags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // A kernel or sandbox without openat2: the last component at least.
  return ::open(path.c_str(), open_flags);
}

std::string why_not_opened(const std::string& path, int error) {
  if (error != ELOOP) return strerror(error);
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "a symbolic link, not followed"
                                                              : "a symbolic link on its path, not followed";
}
}  // namespace

source_file& source_file::operator=(source_file&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool source_file::open(const std::string& path, std::string* why) {
  close();
  const int fd = open_without_links(path);
  if (fd < 0) {
    *why = why_not_opened(path, errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool source_file::hold(std::string_view text) {
  close();
  std::string err;
  fd_ = memory_file(text, &err);
  return fd_ >= 0;
}

void source_file::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool source_file::rewind() const { return lseek(fd_, 0, SEEK_SET) == 0; }

bool source_file::read_all(std::string* text) const {
  text->clear();
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd_, buf, sizeof buf, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(buf, static_cast<size_t>(n));
    at += n;
  }
}
