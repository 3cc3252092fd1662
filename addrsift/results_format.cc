/*
 * Composes the text of the results files and the tab-separated learned and local entries, and
 * reads each back, so a writer and its parser have to change together. The reader takes a results
 * file line by line: state 0 looks for a line of stars, state 1 takes the next line as the path,
 * and state 2 expects the closing stars. Along with the lines it counts bytes, because
 * header_start() and whole_end() serve as offsets at which a file is cut. The patterns for names
 * come from the word lists, chosen by the kind of name.
 */
#include "results_format.h"

#include <algorithm>
#include <cstdlib>

#include "read_line.h"
#include "word_list.h"

namespace results_format {
namespace {
const std::string stars(28, '*');
constexpr const char* preamble_head = "This file contains the results of searching through";
constexpr const char* preamble_patterns = "\nfor patterns found in\n   ";
constexpr const char* preamble_minus = "\nminus patterns found in\n   ";
constexpr const char* primary_closing =
    "\n\n\nAll the files checked are listed.  If any matching patterns \nwere found, the entire line, together with "
    "line number, is listed \nunder the file name.\n\n\n";
// Differs from the primary closing by the blank before the comma.
constexpr const char* secondary_closing =
    "\n\n\nAll the files checked are listed.  If any matching patterns \nwere found, the entire line , together with "
    "line number, is listed \nunder the file name.\n\n\n";
constexpr const char* root_indent = "   ";
// The empty lines that close a preamble; any more open a header.
constexpr int preamble_empty_lines = 3;

/// Splits "N:text"; false for a line that does not start with a number and a colon.
bool parse_result_line(const std::string& line, long* number, std::string* text) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  *number = strtol(line.c_str(), &end, 10);
  // The number has to reach right up to the colon: "12:x" gives 12 and "x", while "12a:x" is
  // refused. By then *number is already overwritten, so it means something only on true.
  if (end != line.c_str() + colon) return false;
  *text = line.substr(colon + 1);
  return true;
}
}  // namespace

std::string preamble(level which, const std::string& root, const std::string& patterns, const std::string& ignore) {
  std::string text = std::string(preamble_head) + "\n" + root_indent;
  text.append(root).append(preamble_patterns).append(patterns);
  text.append(preamble_minus).append(ignore);
  text.append(which == level::primary ? primary_closing : secondary_closing).append("\n");
  return text;
}

bool read_preamble_root(FILE* in, std::string* root) {
  std::string head, line;
  if (!read_line(in, head) || !read_line(in, line)) return false;
  if (head != preamble_head || !line.starts_with(root_indent)) return false;
  *root = line.substr(3);
  return true;
}

// The reader steps back two bytes from the stars to find a primary header's start, so the two
// empty lines here and that step must agree.
std::string header(level which, const std::string& path) {
  return (which == level::primary ? "\n\n" : "") + stars + "\n" + path + "\n" + stars + "\n";
}

long result_number(const std::string& line) { return strtol(line.c_str(), nullptr, 10); }

// Without a colon, npos + 1 wraps to 0 and the whole line comes back. The first colon is the one
// that counts: "12:a:b" gives "a:b".
std::string_view result_text(std::string_view line) { return line.substr(std::min(line.find(':') + 1, line.size())); }

std::map<long, std::string> results_by_number(std::string_view found) {
  std::map<long, std::string> lines;
  for (std::string_view rest = found; !rest.empty();) {
    const std::string line(take_line(rest));
    // A repeated number keeps its first line, and a line without a number lands under 0.
    lines.emplace(result_number(line), line);
  }
  return lines;
}

std::string numbered_results(const std::map<long, std::string>& lines) {
  std::string text;
  for (const auto& [n, line] : lines) (text += line) += '\n';
  return text;
}

bool reader::next() {
  bool ended = false;
  if (!read_line(in_, line_, &ended)) return false;
  const off_t at = offset_;
  offset_ += static_cast<off_t>(line_.size() + ended);
  kind_ = item::other;
  // A header is a line of stars, the path, a line of stars.
  if (state_ == 2 && line_ == stars) {
    // Each empty line is one byte: with stars at 402 after two of them, the block starts at 400.
    // With fewer, the stars themselves are the start.
    header_start_ = which_ == level::primary && empty_before_ >= 2 ? stars_at_ - 2 : stars_at_;
    path_ = pending_path_;
    kind_ = item::header;
    state_ = 0;
  } else if (state_ == 1) {
    pending_path_ = line_;
    state_ = 2;
  } else if (line_ == stars) {
    stars_at_ = at;
    // empty_run_ is updated further down, so here it still counts the empty lines just before the
    // stars.
    empty_before_ = empty_run_;
    state_ = 1;
  } else {
    state_ = 0;
    if (!path_.empty() && parse_result_line(line_, &number_, &text_)) kind_ = item::result;
  }
  empty_run_ = line_.empty() ? empty_run_ + 1 : 0;
  const bool in_preamble = path_.empty() && state_ == 0 && empty_run_ <= preamble_empty_lines;
  // A header counts as whole with its closing stars, so one torn after its path leaves whole_end_
  // before the block. In the preamble a fourth empty line no longer moves it, since that line
  // already belongs to a header. A last line without its newline never counts.
  if (ended && (kind_ != item::other || in_preamble)) whole_end_ = offset_;
  return true;
}

std::string learned_line(const learned_entry& entry) { return entry.name + "\t" + entry.why + "\t" + entry.where; }

bool parse_learned_line(const std::string& line, learned_entry* entry) {
  const size_t first = line.find('\t'), second = line.find('\t', first + 1);
  // An entry needs two tabs and a name that isn't empty; later tabs stay in the last field.
  if (first == std::string::npos || second == std::string::npos || first == 0) return false;
  *entry = {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
  return true;
}

std::string local_line(const local_entry& entry) {
  // The path last: it is the one field that may hold a tab.
  return entry.name + "\t" + entry.why + "\t" + std::to_string(entry.from) + "\t" + std::to_string(entry.to) + "\t" +
         entry.path;
}

bool parse_local_line(const std::string& line, local_entry* entry) {
  size_t at[4];
  size_t from = 0;
  // Finds the first four tabs; what follows the fourth is the path, its own tabs included.
  for (size_t& tab : at) {
    tab = line.find('\t', from);
    if (tab == std::string::npos) return false;
    from = tab + 1;
  }
  const auto number = [&](size_t start, size_t end, long* n) {
    const std::string digits = line.substr(start, end - start);
    // Digits alone, so no sign or blank passes, and at most 18 of them, which a 64-bit long holds
    // without stol throwing.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *n = std::stol(digits);
    return true;
  };
  if (at[0] == 0 || !number(at[1] + 1, at[2], &entry->from) || !number(at[2] + 1, at[3], &entry->to)) return false;
  entry->name = line.substr(0, at[0]);
  entry->why = line.substr(at[0] + 1, at[1] - at[0] - 1);
  entry->path = line.substr(at[3] + 1);
  return true;
}

std::string local_name_pattern(const std::string& name) { return word_list_pattern(whole_word_list, name); }

// Leaves in read past the first header, so a caller that wants that block has to rewind.
bool names_a_file(FILE* in, level which) {
  reader results(in, which);
  while (results.next())
    if (results.kind() == reader::item::header) return true;
  return false;
}

// "in" goes to the member list, while "in4" (it has a 4) and "addr" (four letters) are searched as
// whole words.
std::string learned_name_pattern(const std::string& name) {
  return word_list_pattern(learned_as_member(name) ? member_word_list : whole_word_list, name);
}
}  // namespace results_format
