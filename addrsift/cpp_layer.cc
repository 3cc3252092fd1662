#include "cpp_layer.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "char_class.h"
#include "child_run.h"
#include "read_line.h"
#include "tools.h"

namespace cpp_layer {
namespace {
// Identifiers no source holds; cpp passes them through like any other word.
// A directive's sign is hidden behind one and given back in the output.
struct sign_marker {
  std::string_view marker;
  char sign;
};
constexpr std::array<sign_marker, 2> sign_markers = {{{"__addrsift_hash__", '#'}, {"__addrsift_percent__", '%'}}};
// The last line of what cpp reads: it reaches the output unless a macro
// call that never ends swallowed it.
constexpr std::string_view end_marker = "__addrsift_end__";
// The name cpp gives its standard input in line markers.
constexpr std::string_view stdin_name = "<stdin>";
// How many macros whose calls never end are forgotten, one by one, before
// the rest of a file is read without any macro.
constexpr int undefine_rounds = 4;

/// The word after a directive sign at pos, blanks skipped.
std::string_view directive_name(std::string_view line, size_t pos) {
  while (pos < line.size() && blank(line[pos])) ++pos;
  size_t end = pos;
  while (end < line.size() && (isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
  return line.substr(pos, end - pos);
}

bool is_definition(std::string_view name) { return name == "define" || name == "undef"; }

/// The signs to hide: those of the directives cpp would act on, and, as
/// a floor that no misreading can lower, every sign that begins a line
/// that continues no other and does not begin a definition.
std::vector<size_t> signs_to_hide(std::string_view text, const cpp_lines::reading& reading, bool hide_definitions) {
  std::vector<size_t> signs;
  for (const cpp_lines::directive& d : reading.directives)
    if (hide_definitions || d.kind == cpp_lines::directive_kind::other) signs.push_back(d.sign);
  for (long k = 0; k < reading.lines(); ++k) {
    const size_t start = reading.starts[k], end = reading.ends[k];
    if (k > 0 && reading.ends[k - 1] > reading.starts[k - 1] && text[reading.ends[k - 1] - 1] == '\\') continue;
    size_t p = start;
    while (p < end && blank(text[p])) ++p;
    const std::string_view line = text.substr(0, end);
    size_t after;
    if (p < end && text[p] == '#')
      after = p + 1;
    else if (p + 1 < end && text[p] == '%' && text[p + 1] == ':')
      after = p + 2;
    else
      continue;
    if (hide_definitions || !is_definition(directive_name(line, after))) signs.push_back(p);
  }
  std::sort(signs.begin(), signs.end());
  signs.erase(std::unique(signs.begin(), signs.end()), signs.end());
  return signs;
}

/// The last identifier of a line, or "".
std::string last_identifier(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && blank(line[end - 1])) --end;
  size_t start = end;
  while (start > 0 && identifier_char(line[start - 1])) --start;
  if (start == end || isdigit(static_cast<unsigned char>(line[start]))) return "";
  return std::string(line.substr(start, end - start));
}

/// The line a text may be cut before that holds line or comes before it:
/// one that starts outside comments and literals and continues none.
long clean_line_at_or_before(const cpp_lines::reading& reading, long line) {
  for (long k = std::min(line, reading.lines()); k > 1; --k)
    if (reading.clean[k - 1]) return k;
  return 1;
}

/// Runs cpp on what text_for_cpp gave and hands its lines for stdin to keeper.
/// One run of cpp; a run past one of limits sets hit and feeds nothing to keeper.
bool run_cpp(const std::string& input, const child_limits& limits, line_keeper* keeper, int* status, limit_hit* hit,
             std::string* err) {
  std::vector<std::string> command = cpp_command();
  command.push_back("-");
  child_result r;
  if (!run_child(command, input, &r, err, limits)) return false;
  if ((*hit = limit_reached(r, limits)) != limit_hit::none) return true;
  bool in_input = true;
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const std::string_view line = take_line(rest);
    long number;
    std::string_view file;
    if (parse_marker(line, &number, &file)) {
      in_input = file == stdin_name;
      if (in_input) keeper->marker(number);
    } else if (in_input) {
      keeper->line(line);
    }
  }
  // Any failure is 2: addrsift-cpp's statuses from 10 up name its limits.
  *status = WIFEXITED(r.raw_status) && WEXITSTATUS(r.raw_status) <= 1 ? WEXITSTATUS(r.raw_status) : 2;
  return true;
}
}  // namespace

std::vector<std::string> cpp_command() {
  // -undef keeps words such as linux or unix in the scanned text as they are.
  return {tools::system_cc_cpp, "-undef", "-w", "-x", "c"};
}

std::string text_for_cpp(std::string_view text, const cpp_lines::reading& reading, bool hide_definitions,
                         const std::vector<undefine>& undefines) {
  // A comment or raw string that never ends swallows the rest: cpp reads
  // up to it, so that the end marker shows whether anything else did.
  const size_t end = std::min(reading.open_at, text.size());
  std::vector<size_t> signs = signs_to_hide(text, reading, hide_definitions);
  signs.erase(std::lower_bound(signs.begin(), signs.end(), end), signs.end());

  std::string out;
  out.reserve(text.size() + 20 * signs.size() + end_marker.size() + 3);
  size_t from = 0;
  auto copy_to = [&](size_t to) {
    out.append(text.substr(from, to - from));
    from = to;
  };
  auto sign = signs.begin();
  for (auto u = undefines.begin(); u != undefines.end() || sign != signs.end();) {
    const size_t at = u != undefines.end() ? reading.starts[u->line - 1] : std::string_view::npos;
    if (sign != signs.end() && *sign < at) {
      copy_to(*sign);
      for (const sign_marker& m : sign_markers)
        if (m.sign == text[*sign]) out.append(m.marker);
      ++from;
      ++sign;
      continue;
    }
    if (at >= end) break;
    copy_to(at);
    const long line = u->line;
    for (; u != undefines.end() && u->line == line; ++u) out.append("#undef " + u->name + "\n");
    out.append("#line " + std::to_string(line) + "\n");
  }
  copy_to(end);
  // Two line ends first, so that no backslash carries the last line into it.
  out.append("\n\n").append(end_marker).append("\n");
  return out;
}

bool parse_marker(std::string_view line, long* number, std::string_view* file) {
  if (line.size() < 3 || line[0] != '#' || line[1] != ' ' || !isdigit(static_cast<unsigned char>(line[2])))
    return false;
  size_t pos = 2;
  long n = 0;
  while (pos < line.size() && isdigit(static_cast<unsigned char>(line[pos]))) {
    if (n > 100000000000L) return false;
    n = n * 10 + (line[pos++] - '0');
  }
  if (pos + 1 >= line.size() || line[pos] != ' ' || line[pos + 1] != '"') return false;
  const size_t close = line.rfind('"');
  if (close <= pos + 1) return false;
  *number = n;
  *file = line.substr(pos + 2, close - pos - 2);
  return true;
}

line_keeper::line_keeper(std::string_view text, const cpp_lines::reading& reading, definitions_mode mode)
    : input_lines_(reading.lines()), physical_(reading.physical), without_definitions_from_(input_lines_ + 1) {
  for (const cpp_lines::directive& d : reading.directives) {
    if (d.kind == cpp_lines::directive_kind::other) continue;
    definition_spans_.emplace_back(d.first_line, d.last_line);
    if (mode == definitions_mode::expand || d.kind != cpp_lines::directive_kind::define) continue;
    for (long k = d.first_line; k <= d.last_line; ++k)
      definition_text_.emplace_back(
          k, std::string(text.substr(reading.starts[k - 1], reading.ends[k - 1] - reading.starts[k - 1])));
  }
}

void line_keeper::pad_to(long lines) {
  while (static_cast<long>(ends_.size()) < lines) {
    ends_.push_back(text_.size());
    text_ += '\n';
  }
}

void line_keeper::marker(long number) { next_ = std::max(number, 1L); }

void line_keeper::line(std::string_view text) {
  const long number = next_++;
  if (const size_t at = text.find(end_marker); at != std::string_view::npos) {
    read_to_end_ = true;
    text = text.substr(0, at);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return;
  }
  // Never more lines than the input has, whatever cpp writes.
  if (number > input_lines_) return;
  std::string restored;
  while (!text.empty()) {
    size_t at = std::string_view::npos;
    const sign_marker* found = nullptr;
    for (const sign_marker& m : sign_markers) {
      const size_t here = text.find(m.marker);
      if (here < at) at = here, found = &m;
    }
    if (!found) break;
    restored.append(text.substr(0, at));
    restored += found->sign;
    text.remove_prefix(at + found->marker.size());
  }
  restored.append(text);
  if (number <= static_cast<long>(ends_.size())) return merge(number, restored);
  pad_to(number - 1);
  text_.append(restored);
  ends_.push_back(text_.size());
  text_ += '\n';
}

void line_keeper::merge(long number, std::string_view text) {
  // cpp went back to a line it had written (a #line of ours inside a macro
  // call): its text goes on where that line's text ends, at its column
  // when the line is shorter.
  const std::string_view had = written(number);
  const size_t blanks = std::min(text.find_first_not_of(' '), text.size());
  std::string add;
  if (blanks >= had.size())
    add = text.substr(had.size());
  else if (blanks < text.size())
    add = " " + std::string(text.substr(blanks));
  if (add.empty()) return;
  text_.insert(ends_[number - 1], add);
  for (long k = number - 1; k < static_cast<long>(ends_.size()); ++k) ends_[k] += add.size();
}

long line_keeper::last_written() const {
  for (long k = static_cast<long>(ends_.size()); k > 0; --k) {
    const std::string_view line = written(k);
    for (char c : line)
      if (!blank(c)) return k;
  }
  return 0;
}

std::string_view line_keeper::written(long line) const {
  if (line < 1 || line > static_cast<long>(ends_.size())) return {};
  const size_t start = line == 1 ? 0 : ends_[line - 2] + 1;
  return std::string_view(text_).substr(start, ends_[line - 1] - start);
}

void line_keeper::take_from(const line_keeper& other, long first) {
  without_definitions_from_ = std::min(without_definitions_from_, first);
  pad_to(first - 1);
  text_.resize(first == 1 ? 0 : ends_[first - 2] + 1);
  ends_.resize(first - 1);
  for (long k = first; k <= static_cast<long>(other.ends_.size()); ++k) {
    text_.append(other.written(k));
    ends_.push_back(text_.size());
    text_ += '\n';
  }
}

std::string line_keeper::finish() {
  pad_to(input_lines_);
  const bool joined = !physical_.empty() && physical_.back() != input_lines_;
  if (definition_text_.empty() && without_definitions_from_ > input_lines_ && !joined) return "\n" + text_;
  std::vector<std::string_view> lines(input_lines_);
  for (long k = 1; k <= input_lines_; ++k) lines[k - 1] = written(k);
  // A definition leaves its lines empty where cpp acted on it, or its text.
  for (const auto& [first, last] : definition_spans_)
    for (long k = std::max(first, without_definitions_from_); k <= last; ++k) lines[k - 1] = {};
  for (const auto& [k, text] : definition_text_) lines[k - 1] = text;
  // Lines the preprocessor ended at a lone carriage return are one line
  // for everyone else: what it wrote for them is joined again by that
  // carriage return.
  std::string out = "\n";
  out.reserve(text_.size() + 1);
  bool line_empty = true;
  for (long k = 1; k <= input_lines_; ++k) {
    if (k > 1 && physical_[k - 1] != physical_[k - 2]) {
      out += '\n';
      line_empty = true;
    }
    if (lines[k - 1].empty()) continue;
    if (!line_empty) out += '\r';
    out.append(lines[k - 1]);
    line_empty = false;
  }
  if (input_lines_ > 0) out += '\n';
  return out;
}

bool preprocess(std::string_view text, definitions_mode mode, std::string* out, int* status, limit_hit* hit,
                std::string* err) {
  const cpp_lines::reading reading = cpp_lines::read(text);
  const child_limits limits = limits_for(text.size());
  out->clear();
  *status = 0;
  line_keeper kept(text, reading, mode);
  const bool unexpanded = mode == definitions_mode::unexpanded;
  if (!run_cpp(text_for_cpp(text, reading, unexpanded), limits, &kept, status, hit, err)) return false;
  if (*hit != limit_hit::none) return true;
  std::vector<undefine> undefines;
  for (int round = 0; *status <= 1 && !kept.read_to_end(); ++round) {
    // A macro call never ended and swallowed the rest: cpp wrote its name,
    // unexpanded, last. Its macro is forgotten from that line on, and once
    // that no longer helps, the rest of the file is read without macros.
    const long call = kept.last_written();
    const long from = clean_line_at_or_before(reading, call);
    const std::string name = last_identifier(kept.written(call));
    const bool again = round < undefine_rounds && !name.empty() &&
                       std::none_of(undefines.begin(), undefines.end(),
                                    [&](const undefine& u) { return u.line == from && u.name == name; });
    line_keeper next(text, reading, mode);
    if (again) {
      undefines.insert(std::upper_bound(undefines.begin(), undefines.end(), from,
                                        [](long line, const undefine& u) { return line < u.line; }),
                       undefine{from, name});
      if (!run_cpp(text_for_cpp(text, reading, unexpanded, undefines), limits, &next, status, hit, err)) return false;
      if (*hit != limit_hit::none) return true;
      kept = std::move(next);
      continue;
    }
    if (!run_cpp(text_for_cpp(text, reading, true), limits, &next, status, hit, err)) return false;
    if (*hit != limit_hit::none) return true;
    kept.take_from(next, from);
    break;
  }
  *out = kept.finish();
  return true;
}
}  // namespace cpp_layer
