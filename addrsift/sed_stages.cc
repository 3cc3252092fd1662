#include "sed_stages.h"

#include <algorithm>
#include <array>

namespace sed_stages {
namespace {
struct rewrite {
  std::string_view word;
  std::string_view marker;
};
// In the order of the commands' -e options; each acts on the result of the one before.
constexpr std::array<rewrite, 4> hiding = {{
    {"include", "_#_include"},
    {"end", "_#_end"},
    {"if", "_#_if"},
    {"else", "_#_else"},
}};
// What sed's bracket [ \t\f\v] holds.
constexpr std::string_view blanks = " \t\f\v";
// The directives a definitions-as-text scan leaves to act.
constexpr std::array<std::string_view, 2> definition_words = {"define", "undef"};
constexpr std::array<rewrite, 4> restoring = {{
    {"_#_include", "#include"},
    {"_#_end", "#end"},
    {"_#_if", "#if"},
    {"_#_else", "#else"},
}};

/// End of the run of characters that '.' matches from pos on.
size_t dot_run_end(std::string_view line, size_t pos, text_encoding encoding) {
  if (encoding != text_encoding::utf8) return line.size();
  while (pos < line.size()) {
    const size_t n = utf8_char_length(line, pos);
    if (n == 0) break;
    pos += n;
  }
  return pos;
}

/// s/#.*WORD/MARKER/ on one line: the leftmost '#' from which a match
/// exists, through the last WORD that '.*' reaches from it.
void substitute_hash_to_word(std::string& line, const rewrite& r, text_encoding encoding) {
  for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
    const size_t reach = dot_run_end(line, hash + 1, encoding);
    if (reach - (hash + 1) < r.word.size()) continue;
    const size_t at = std::string_view(line).substr(0, reach).rfind(r.word);
    if (at == std::string::npos || at < hash + 1) continue;
    line.replace(hash, at + r.word.size() - hash, r.marker);
    return;
  }
}

/// s/LITERAL/REPLACEMENT/ on one line: the first occurrence only.
void substitute_first(std::string& line, const rewrite& r) {
  const size_t at = line.find(r.word);
  if (at != std::string::npos) line.replace(at, r.word.size(), r.marker);
}

/// Applies f to each line of text (without its newline); sed keeps a last
/// line without a newline as it is.
template <typename F>
std::string each_line(std::string_view text, F f) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::string line;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    line.assign(text.substr(start, end - start));
    f(line);
    out += line;
    if (ended) out += '\n';
    start = end + 1;
  }
  return out;
}
}  // namespace

bool first_stage_rewrites(std::string_view line, definitions_mode mode) {
  size_t p = line.find_first_not_of(blanks);
  if (p == std::string_view::npos) return false;
  if (line[p] == '#')
    p += 1;
  else if (line.substr(p, 2) == "%:")
    p += 2;
  else
    return false;
  if (mode == definitions_mode::expand) return true;
  p = std::min(line.find_first_not_of(blanks, p), line.size());
  for (std::string_view word : definition_words)
    if (line.substr(p, word.size()) == word) return false;
  return true;
}

std::string first_stage_script(definitions_mode mode) {
  // [ \t\f\v] is GNU sed's way of writing the four blanks in a bracket.
  const std::string directive = "^[ \\t\\f\\v]*\\(#\\|%:\\)";
  std::string rewrites;
  for (const rewrite& r : hiding) rewrites += "s/#.*" + std::string(r.word) + "/" + std::string(r.marker) + "/;";
  std::string script = "{" + rewrites + "}";
  if (mode != definitions_mode::expand) {
    std::string words;
    for (std::string_view word : definition_words) words += (words.empty() ? "" : "\\|") + std::string(word);
    script = "{/" + directive + "[ \\t\\f\\v]*\\(" + words + "\\)/!" + script + "}";
  }
  return "/" + directive + "/" + script;
}

std::string hide_directives(std::string_view text, text_encoding encoding, definitions_mode mode) {
  return each_line(text, [encoding, mode](std::string& line) {
    if (!first_stage_rewrites(line, mode)) return;
    for (const rewrite& r : hiding) substitute_hash_to_word(line, r, encoding);
  });
}

std::string restore_directives(std::string_view text) {
  return each_line(text, [](std::string& line) {
    for (const rewrite& r : restoring) substitute_first(line, r);
  });
}

std::string from_second_line(std::string_view text) {
  const size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return {};
  return std::string(text.substr(first_end + 1));
}
}  // namespace sed_stages
