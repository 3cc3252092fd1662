#pragma once
// How GCC's preprocessor reads a text before it expands anything: where its
// lines begin (a lone carriage return ends one, as a newline does), which
// tokens start directives (a '#' or "%:" that is the first token of a line,
// comments before it being blank), which lines each directive spans, and
// which lines start outside every comment and literal.
#include <string_view>
#include <vector>

namespace cpp_lines {
enum class directive_kind { define, undef, other };

struct directive {
  size_t sign;  // offset of its '#', or of the '%' of "%:"
  directive_kind kind;
  long first_line;  // the lines it spans, counted from 1 as the preprocessor counts them
  long last_line;
};

struct reading {
  std::vector<size_t> starts;         // offset of each line's first byte
  std::vector<size_t> ends;           // offset where its text ends, before its line end
  std::vector<long> physical;         // its line as counted by newlines alone (editors, sed, grep)
  std::vector<char> clean;            // it starts outside comments and literals and continues no line
  std::vector<directive> directives;  // in text order
  long physical_lines = 0;
  // Where a block comment or raw string starts that never ends, and so
  // swallows the rest of the text; npos when none does.
  size_t open_at = std::string_view::npos;

  long lines() const { return static_cast<long>(starts.size()); }
};

reading read(std::string_view text);
}  // namespace cpp_lines
