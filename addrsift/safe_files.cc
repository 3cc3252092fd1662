/*
 * Opens files whose last path component may not be a symbolic link, and tells why a directory is
 * unfit for use.
 */
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

int open_no_follow(const std::string& path, int flags, mode_t mode) {
  return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

FILE* fopen_no_follow(const std::string& path, const char* how) {
  int flags = strcmp(how, "r") == 0   ? O_RDONLY
              : strcmp(how, "a") == 0 ? O_WRONLY | O_CREAT | O_APPEND
                                      : O_WRONLY | O_CREAT | O_TRUNC;
  int fd = open_no_follow(path, flags);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, how);
  // fdopen takes over fd only when it succeeds, so a failure leaves it to be closed here.
  if (!stream) close(fd);
  return stream;
}

std::string unsafe_directory_reason(const std::string& path) {
  struct stat st;
  // lstat, unlike stat, reports a link itself, which the next test needs.
  if (lstat(path.c_str(), &st) != 0) return std::string("cannot be examined (") + strerror(errno) + ")";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != geteuid()) return "is owned by another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "can be written by other users";
  return {};
}
