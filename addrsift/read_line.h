#pragma once
// Reading the line-oriented files of a scan (lists, records, results) one
// whole line at a time, whatever its length.
#include <cstdio>
#include <string>
#include <string_view>

/// Reads one whole line without its line end; false at the end.
bool read_line(FILE* stream, std::string& line, bool* had_line_end = nullptr);

/// The first line of text without its line end; text moves on past it.
/// A text that ends with a line end has no empty line after it.
inline std::string_view take_line(std::string_view& text) {
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}
