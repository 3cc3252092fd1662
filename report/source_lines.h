#pragma once
// The lines of the source file a hit is in, as they stand: the preprocessed
// text can differ from them (comments gone, macros expanded).
//
// The path is whatever it is now, not what the scan read: a source is read
// only when the path names a regular file itself. A symbolic link is not
// followed (the scan lists none, so one there now is not the file scanned),
// and a fifo, device or directory put in its place is never read, so the
// report can neither hang nor read without end. At most most_read bytes of a
// file are read.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct open_refusal;

/// What the report says of a file it does not read: a link, a fifo ...
std::string why_not_read(const open_refusal& why);

class source_lines {
 public:
  /// A larger file gives the lines that end within its first most_read bytes.
  static constexpr size_t most_read = size_t{64} << 20;

  /// Line number (from 1) of path as it stands now; false, with the reason
  /// in *why when why is not null, when the file cannot be read or has no
  /// such line now.
  bool line(const std::string& path, long number, std::string_view* text, std::string* why = nullptr);

  /// Whether path can be read now; false with the reason in *why.
  bool readable(const std::string& path, std::string* why = nullptr);

 private:
  void load(const std::string& path);

  std::string path_;
  bool loaded_ = false;
  std::string error_;          // why the file cannot be read; empty when it can
  std::string text_;           // what was read, up to the end of its last whole line
  bool cut_ = false;           // the file goes on past most_read
  long lines_ = 0;             // lines in text_
  std::vector<size_t> marks_;  // where lines 1, 1 + mark_every, ... start
};
