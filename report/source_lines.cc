#include "source_lines.h"

#include <fstream>

const std::string* source_lines::line(const std::string& path, long number) {
  // Hits come file by file: one file is held at a time.
  if (path != path_) {
    path_ = path;
    lines_.clear();
    std::ifstream in(path, std::ios::binary);
    loaded_ = static_cast<bool>(in);
    for (std::string text; std::getline(in, text);) lines_.push_back(text);
  }
  if (!loaded_ || number < 1 || static_cast<size_t>(number) > lines_.size()) return nullptr;
  return &lines_[static_cast<size_t>(number) - 1];
}
