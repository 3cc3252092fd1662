/*
 * Moves whole texts between files and strings. The loops in write_all and read_all do the
 * transfer; the functions that take a path open and close the descriptor around them and carry
 * errno past clean-up calls that could overwrite it. The replacing variant fills a second file and
 * renames it over the target once writing and closing have succeeded.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool write_all(int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing sets no errno, and repeating it could loop forever.
    if (n == 0) return errno = ENOSPC, false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool read_all(int fd, std::string* text, size_t limit) {
  char buf[65536];
  for (size_t got = 0; got < limit;) {
    // With limit 70000 and 65536 bytes already read, the next call asks for at most 4464.
    const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - got));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(buf, static_cast<size_t>(n));
    got += static_cast<size_t>(n);
  }
  return true;
}

bool read_whole_file(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  const bool ok = read_all(fd, &text);
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

bool write_whole_file(const std::string& path, std::string_view text, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  if (!write_all(fd, text)) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  return close(fd) == 0;
}

replaced replace_in_one_step(const char* path, const char* replacement, std::string_view text) {
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(replacement, flags, 0666);
  // O_EXCL fails with EEXIST on a leftover file or link; it is removed and the open is tried once
  // more, not in a loop.
  if (fd < 0 && errno == EEXIST && unlink(replacement) == 0) fd = open(replacement, flags, 0666);
  if (fd < 0) return replaced::not_opened;
  int error = write_all(fd, text) ? 0 : errno;
  // A close error counts only when the write succeeded, so the first error is the one reported.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(replacement, path) != 0) error = errno;
  if (error == 0) return replaced::yes;
  unlink(replacement);
  errno = error;
  return replaced::not_written;
}
