#pragma once
// A listed file, opened once: the type test, the preprocessing and the read
// all use this one descriptor, so what is scanned is what was opened,
// whatever the path names a moment later. No symbolic link is followed, and
// only a regular file is taken: a fifo, a device or a link put in a file's
// place can neither hang the scan nor bring another file into it.
#include <string>
#include <string_view>

class source_file {
 public:
  source_file() = default;
  ~source_file() { close(); }
  source_file(source_file&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  source_file& operator=(source_file&& other) noexcept;
  source_file(const source_file&) = delete;
  source_file& operator=(const source_file&) = delete;

  /// Opens path; false, with why set to what to tell the user, when it is
  /// no regular file that can be read.
  bool open(const std::string& path, std::string* why);
  /// Holds text instead, in a memory file that reads like the file it was read from.
  bool hold(std::string_view text);
  void close();
  int fd() const { return fd_; }
  /// Moves the offset to the start, for a command that reads the descriptor.
  bool rewind() const;
  /// The whole contents, from the start.
  bool read_all(std::string* text) const;

 private:
  int fd_ = -1;
};
