#include "cpp_layer.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>

#include "child_run.h"

namespace cpp_layer {
namespace {
// An identifier no source holds; cpp passes it through like any other word.
constexpr std::string_view hash_marker = "__addrsift_hash__";
// The name cpp gives its standard input in line markers.
constexpr std::string_view stdin_name = "<stdin>";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

/// The directive name after a '#' at pos: an identifier or a line number.
std::string_view directive_name(std::string_view line, size_t pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  size_t end = pos;
  while (end < line.size() && (isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
  return line.substr(pos, end - pos);
}
}  // namespace

std::vector<std::string> cpp_command() {
  // -undef keeps words such as linux or unix in the scanned text as they are.
  return {"cpp", "-undef", "-w", "-x", "c"};
}

std::string hide_directives(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool continued = false;  // a line that continues the one before starts no directive
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    size_t hash = 0;
    while (hash < line.size() && is_blank(line[hash])) ++hash;
    const bool directive = !continued && hash < line.size() && line[hash] == '#';
    const std::string_view name = directive ? directive_name(line, hash + 1) : "";
    if (directive && name != "define" && name != "undef") {
      out.append(line.substr(0, hash));
      out.append(hash_marker);
      out.append(line.substr(hash + 1));
    } else {
      out.append(line);
    }
    const size_t last = line.find_last_not_of("\r\n");
    continued = last != std::string_view::npos && line[last] == '\\';
    start = end;
  }
  return out;
}

long count_lines(std::string_view text) {
  long lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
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

line_keeper::line_keeper(long input_lines) : input_lines_(input_lines) {}

void line_keeper::marker(long number) {
  for (; next_ < number; ++next_) out_ += '\n';
}

void line_keeper::line(std::string_view text) {
  // Never more lines than the input has, whatever cpp writes.
  if (next_ > input_lines_) return;
  for (size_t at; (at = text.find(hash_marker)) != std::string_view::npos;) {
    out_.append(text.substr(0, at));
    out_ += '#';
    text.remove_prefix(at + hash_marker.size());
  }
  out_.append(text);
  out_ += '\n';
  ++next_;
}

std::string line_keeper::finish() {
  for (; next_ <= input_lines_; ++next_) out_ += '\n';
  return std::move(out_);
}

bool preprocess(std::string_view text, std::string* out, int* status, limit_hit* hit, std::string* err) {
  const std::string hidden = hide_directives(text);
  std::vector<std::string> command = cpp_command();
  command.push_back("-");
  child_result r;
  const child_limits limits = limits_for(text.size());
  if (!run_child(command, hidden, &r, err, limits)) return false;
  out->clear();
  *status = 0;
  if ((*hit = limit_reached(r, limits)) != limit_hit::none) return true;
  line_keeper keeper(count_lines(hidden));
  bool in_input = true;
  std::string_view rest = r.out;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    long number;
    std::string_view file;
    if (parse_marker(line, &number, &file)) {
      in_input = file == stdin_name;
      if (in_input) keeper.marker(number);
    } else if (in_input) {
      keeper.line(line);
    }
  }
  *out = keeper.finish();
  *status = WIFEXITED(r.raw_status) ? WEXITSTATUS(r.raw_status) : 2;
  return true;
}
}  // namespace cpp_layer
