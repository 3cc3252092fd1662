#pragma once
// What addrsift-cpp does: GCC's cpp on C text, with every directive but a
// definition hidden from it and its line markers turned back into empty
// lines, so that the result holds one leading empty line and then exactly
// one line per input line, lines counted as editors count them (a lone
// carriage return ends none). Diagnostics never enter the text, and a macro
// call that never ends swallows at most its own line: the lines after it
// are kept, at worst unexpanded.
#include <string>
#include <string_view>
#include <vector>

#include "cpp_limits.h"
#include "cpp_lines.h"
#include "definitions.h"

namespace cpp_layer {
/// The preprocessor command, reading its input from standard input ("-")
/// or from the file named last when a name is appended.
std::vector<std::string> cpp_command();

/// A macro to forget before a line, so that a call of it that never ends
/// cannot swallow the rest of the file.
struct undefine {
  long line;
  std::string name;
};

/// The text cpp reads for text: every directive but a definition (every
/// directive, with hide_definitions) hidden behind a marker that cpp passes
/// through as a word, the undefines in place, and a last line of its own
/// that shows whether cpp read the text to its end.
std::string text_for_cpp(std::string_view text, const cpp_lines::reading& reading, bool hide_definitions,
                         const std::vector<undefine>& undefines = {});

/// A GCC line marker ("# 12 \"file\" flags"): its number and file; false for any other line.
bool parse_marker(std::string_view line, long* number, std::string_view* file);

/// Builds the output for one input text from the lines cpp wrote for it.
class line_keeper {
 public:
  line_keeper(std::string_view text, const cpp_lines::reading& reading, definitions_mode mode);
  /// A line marker of this input: the next line cpp writes stands for line number.
  void marker(long number);
  /// A line cpp wrote for this input (without its newline).
  void line(std::string_view text);
  /// True when the last line of text_for_cpp came through: nothing swallowed the end.
  bool read_to_end() const { return read_to_end_; }
  /// The last line cpp wrote more than blanks on, 0 for none, and its text.
  long last_written() const;
  std::string_view written(long line) const;
  /// Takes the lines from first on as other has them.
  void take_from(const line_keeper& other, long first);
  /// The result: the leading empty line and one line per input line.
  std::string finish();

 private:
  void pad_to(long lines);
  void merge(long number, std::string_view text);

  std::string text_;          // the lines written so far, each ended by '\n'
  std::vector<size_t> ends_;  // where each of them ends in text_
  long input_lines_;
  long next_ = 1;  // the line the next line cpp writes stands for
  std::vector<long> physical_;
  // The lines definitions span, and, when definitions are searched as text,
  // what a #define's lines hold.
  std::vector<std::pair<long, long>> definition_spans_;
  std::vector<std::pair<long, std::string>> definition_text_;
  long without_definitions_from_;  // lines from here on were read with every directive hidden
  bool read_to_end_ = false;
};

/// Runs cpp on text, within the limits for its size, and gives what
/// addrsift-cpp writes and cpp's status (0, 1 for an error in the source,
/// 2 for any failure), or the limit it reached (out then empty). False,
/// with err set, when cpp could not be run.
bool preprocess(std::string_view text, definitions_mode mode, std::string* out, int* status, limit_hit* hit,
                std::string* err);
}  // namespace cpp_layer
