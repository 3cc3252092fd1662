#include "sed_stages.h"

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

bool first_stage_rewrites(std::string_view line) { return line.find('#') != std::string_view::npos; }

std::string hide_directives(std::string_view text, text_encoding encoding) {
  return each_line(text, [encoding](std::string& line) {
    if (!first_stage_rewrites(line)) return;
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
