#pragma once
// What addrsift-cpp does: GCC's cpp on C text, with every directive but a
// definition hidden from it and its line markers turned back into empty
// lines, so that the result holds one leading empty line and then exactly
// one line per input line. Diagnostics never enter the text.
#include <string>
#include <string_view>
#include <vector>

#include "cpp_limits.h"

namespace cpp_layer {
/// The preprocessor command, reading its input from standard input ("-")
/// or from the file named last when a name is appended.
std::vector<std::string> cpp_command();

/// Hides every directive but #define and #undef behind a marker that cpp
/// passes through as a word.
std::string hide_directives(std::string_view text);

/// Input lines as the output must count them (a last line without a newline counts).
long count_lines(std::string_view text);

/// A GCC line marker ("# 12 \"file\" flags"): its number and file; false for any other line.
bool parse_marker(std::string_view line, long* number, std::string_view* file);

/// Builds the output for one input text from the lines cpp wrote for it.
class line_keeper {
 public:
  explicit line_keeper(long input_lines);
  /// A line marker of this input: the next line cpp writes stands for line number.
  void marker(long number);
  /// A line cpp wrote for this input (without its newline).
  void line(std::string_view text);
  /// The result: the leading empty line and one line per input line.
  std::string finish();

 private:
  std::string out_ = "\n";
  long input_lines_;
  long next_ = 1;
};

/// Runs cpp on text, within the limits for its size, and gives what
/// addrsift-cpp writes and its exit status, or the limit it reached (out
/// then empty). False, with err set, when cpp could not be run.
bool preprocess(std::string_view text, std::string* out, int* status, limit_hit* hit, std::string* err);
}  // namespace cpp_layer
