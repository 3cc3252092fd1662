#include "source_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_run.h"
#include "regular_file.h"
#include "whole_file.h"

namespace {
/// What the scan tells the user of a file it does not open.
std::string why_not_opened(const open_refusal& why) {
  if (why.link) return "a symbolic link, not followed";
  if (why.link_on_path) return "a symbolic link on its path, not followed";
  if (why.not_regular) return "not a regular file";
  return strerror(why.error);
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
  // The listed paths hold no link (the search root is a resolved path and
  // find follows none), so one anywhere on a path was put there since.
  open_refusal refusal;
  fd_ = open_regular_file(path, links_refused::whole_path, &refusal);
  if (fd_ < 0) *why = why_not_opened(refusal);
  return fd_ >= 0;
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
  return rewind() && ::read_all(fd_, text);
}
