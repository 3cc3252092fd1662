#pragma once
// A file of the run's own in a directory others can write to: created
// exclusively, mode 0600, never through a link, and removed when the object
// goes, when the run ends on an error, and when a signal ends it.
#include <string>

class temporary_file {
 public:
  temporary_file() = default;
  ~temporary_file();
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;

  /// Creates the file; false with errno set when the name is taken by
  /// anything but a leftover regular file of this user.
  bool create(const std::string& path);
  void remove();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
