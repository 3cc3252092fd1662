#pragma once
// The lines of the source file a hit is in, as they stand: the preprocessed
// text can differ from them (comments gone, macros expanded).
#include <string>
#include <vector>

class source_lines {
 public:
  /// Line number (from 1) of path, or null when the file or line is gone.
  const std::string* line(const std::string& path, long number);

 private:
  std::string path_;
  std::vector<std::string> lines_;
  bool loaded_ = false;
};
