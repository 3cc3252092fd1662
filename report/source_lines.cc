#include "source_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "regular_file.h"
#include "whole_file.h"

namespace {
/// Every this many lines the index keeps where one starts: a line is found
/// by a short scan from there, and the index stays small whatever the file.
constexpr long mark_every = 256;

constexpr struct {
  mode_t type;
  const char* name;
} file_kinds[] = {{S_IFIFO, "a fifo"},
                  {S_IFCHR, "a character device"},
                  {S_IFBLK, "a block device"},
                  {S_IFDIR, "a directory"},
                  {S_IFSOCK, "a socket"}};

}  // namespace

std::string why_not_read(const open_refusal& why) {
  if (why.link || why.link_on_path) return "a symbolic link, which is not followed";
  if (why.not_regular) {
    for (const auto& kind : file_kinds)
      if (why.not_regular == kind.type) return std::string(kind.name) + ", not a regular file";
    return "not a regular file";
  }
  return strerror(why.error);
}

namespace {

/// Up to limit bytes of path, which must be a regular file itself; cut is
/// set when the file goes on past them. False with the reason in err.
bool read_regular_file(const std::string& path, size_t limit, std::string& text, bool& cut, std::string* err) {
  open_refusal refusal;
  const int fd = open_regular_file(path, links_refused::last_part, &refusal);
  if (fd < 0) {
    *err = why_not_read(refusal);
    return false;
  }
  text.clear();
  struct stat st;
  if (fstat(fd, &st) == 0) text.reserve(std::min(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), limit) + 1);
  // One byte past the limit tells a file that goes on from one that ends there.
  const bool ok = read_all(fd, &text, limit + 1);
  if (!ok) *err = strerror(errno);
  close(fd);
  cut = ok && text.size() > limit;
  return ok;
}
}  // namespace

void source_lines::load(const std::string& path) {
  path_ = path;
  loaded_ = true;
  error_.clear();
  std::string().swap(text_);  // a large file's room is not kept for the next
  marks_.clear();
  lines_ = 0;
  cut_ = false;
  if (!read_regular_file(path, most_read, text_, cut_, &error_)) {
    text_.clear();
    return;
  }
  // A line the limit cuts through is not shown as if it ended there.
  if (cut_) {
    const char* last_end = static_cast<const char*>(memrchr(text_.data(), '\n', most_read));
    text_.resize(last_end ? static_cast<size_t>(last_end - text_.data()) + 1 : 0);
    text_.shrink_to_fit();
  }
  for (size_t at = 0; at < text_.size(); ++lines_) {
    if (lines_ % mark_every == 0) marks_.push_back(at);
    const size_t end = text_.find('\n', at);
    at = end == std::string::npos ? text_.size() : end + 1;
  }
}

bool source_lines::readable(const std::string& path, std::string* why) {
  if (!loaded_ || path != path_) load(path);
  if (error_.empty()) return true;
  if (why) *why = error_;
  return false;
}

bool source_lines::line(const std::string& path, long number, std::string_view* text, std::string* why) {
  // Hits come file by file: one file is held at a time.
  if (!readable(path, why)) return false;
  if (number < 1 || number > lines_) {
    if (why)
      *why = cut_ && number > lines_ ? "line " + std::to_string(number) + " lies past the first " +
                                           std::to_string(most_read >> 20) + " MiB, the most that is read"
                                     : "it has no line " + std::to_string(number);
    return false;
  }
  size_t at = marks_[static_cast<size_t>((number - 1) / mark_every)];
  for (long skip = (number - 1) % mark_every; skip > 0; --skip) at = text_.find('\n', at) + 1;
  const size_t end = std::min(text_.find('\n', at), text_.size());
  *text = std::string_view(text_).substr(at, end - at);
  return true;
}
