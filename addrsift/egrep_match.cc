#include "egrep_match.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "word_list.h"

namespace {
// What grep -E compiles with.
constexpr reg_syntax_t egrep_syntax = RE_SYNTAX_EGREP | RE_NO_SUB;

// Escapes whose meaning grep's matcher and glibc's regex share, and about
// which grep says nothing: the quoted special characters and GNU's word and
// buffer operators. A digit is a back-reference, which grep leaves to a
// different matcher; any other escaped character makes grep warn.
constexpr std::string_view shared_escapes = ".[]()*+?{}|^$\\<>bBwWsS`'";

constexpr std::array<std::string_view, 12> class_names = {"alpha", "upper", "lower", "digit", "xdigit", "space",
                                                          "print", "punct", "graph", "cntrl", "blank",  "alnum"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The end of an interval {m}, {m,}, {,n}, {m,n} starting at i, or npos
/// when there is none there (grep then takes the brace literally, with a
/// warning in some places: left to the command).
size_t interval_end(std::string_view p, size_t i, std::string* why) {
  size_t j = i + 1;
  long low = -1, high = -1;
  auto number = [&](long* v) {
    if (j >= p.size() || !is_digit(p[j])) return;
    *v = 0;
    while (j < p.size() && is_digit(p[j])) {
      *v = *v * 10 + (p[j++] - '0');
      if (*v > RE_DUP_MAX) *v = RE_DUP_MAX + 1;
    }
  };
  number(&low);
  const bool comma = j < p.size() && p[j] == ',';
  if (comma) {
    ++j;
    number(&high);
  }
  if (j >= p.size() || p[j] != '}' || (low < 0 && !comma)) {
    *why = "a brace that starts no interval";
    return std::string_view::npos;
  }
  if (low > RE_DUP_MAX || high > RE_DUP_MAX || (high >= 0 && low > high)) {
    *why = "an interval out of range";
    return std::string_view::npos;
  }
  return j + 1;
}

/// The end of the bracket expression starting at i; npos with why set when
/// grep might read it otherwise or reject it.
size_t bracket_end(std::string_view p, size_t i, text_encoding encoding, std::string* why) {
  size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  const size_t start = j;
  if (j < p.size() && p[j] == ']') ++j;
  int previous = -1;  // the last plain character, a possible range start
  while (j < p.size() && p[j] != ']') {
    const unsigned char c = static_cast<unsigned char>(p[j]);
    if (c == '[' && j + 1 < p.size() && strchr(":.=", p[j + 1])) {
      const char kind = p[j + 1];
      if (kind != ':') {
        *why = "a collating element or equivalence class";
        return std::string_view::npos;
      }
      const size_t close = p.find(":]", j + 2);
      if (close == std::string_view::npos) break;
      const std::string_view name = p.substr(j + 2, close - j - 2);
      bool known = false;
      for (std::string_view n : class_names) known = known || n == name;
      if (!known) {
        *why = "an unknown character class";
        return std::string_view::npos;
      }
      j = close + 2;
      previous = -1;
      continue;
    }
    if (c >= 0x80) {
      if (encoding != text_encoding::bytes) {
        *why = "a non-ASCII character in brackets";
        return std::string_view::npos;
      }
    }
    if (c == '-' && previous >= 0 && j + 1 < p.size() && p[j + 1] != ']') {
      const unsigned char end = static_cast<unsigned char>(p[j + 1]);
      if (end == '[' || end < previous) {
        *why = "a range grep may read otherwise";
        return std::string_view::npos;
      }
      j += 2;
      previous = -1;
      continue;
    }
    previous = c;
    ++j;
  }
  if (j >= p.size()) {
    *why = "an unterminated bracket expression";
    return std::string_view::npos;
  }
  const std::string_view inside = p.substr(start, j - start);
  if (inside.size() >= 2 && inside.front() == ':' && inside.back() == ':') {
    *why = "a bracket expression grep takes for a misspelt class";
    return std::string_view::npos;
  }
  return j + 1;
}
}  // namespace

std::string egrep_fallback_reason(std::string_view p, text_encoding encoding) {
  if (encoding == text_encoding::unsupported) return "a locale whose encoding is neither ASCII nor UTF-8";
  if (p.find('\0') != std::string_view::npos) return "a NUL byte";
  if (encoding == text_encoding::utf8 && has_encoding_error(p)) return "an encoding error";
  std::string why;
  int depth = 0;
  bool at_start = true;  // of the pattern, a group or an alternative, or after an anchor
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    switch (c) {
      case '\\':
        if (i + 1 >= p.size()) return "a trailing backslash";
        if (is_digit(p[i + 1])) return "a back-reference";
        if (shared_escapes.find(p[i + 1]) == std::string_view::npos) return "a stray backslash";
        i += 2;
        at_start = false;
        break;
      case '[':
        i = bracket_end(p, i, encoding, &why);
        if (i == std::string_view::npos) return why;
        at_start = false;
        break;
      case '(':
        ++depth;
        ++i;
        at_start = true;
        break;
      case ')':
        if (depth-- == 0) return "an unmatched )";
        ++i;
        at_start = false;
        break;
      case '|':
      case '^':
      case '$':
        ++i;
        at_start = true;
        break;
      case '*':
      case '+':
      case '?':
        if (at_start) return "a repetition with nothing to repeat";
        ++i;
        break;
      case '{':
        if (at_start) return "a repetition with nothing to repeat";
        i = interval_end(p, i, &why);
        if (i == std::string_view::npos) return why;
        break;
      default:
        ++i;
        at_start = false;
    }
  }
  if (depth != 0) return "an unmatched (";
  return {};
}

struct egrep_patterns::compiled {
  re_pattern_buffer buffer{};
  std::array<char, 256> fastmap{};
  ~compiled() {
    buffer.fastmap = nullptr;  // ours, not regfree's
    regfree(&buffer);
  }
};

egrep_patterns::egrep_patterns(std::string_view text, text_encoding encoding) : encoding_(encoding) {
  // An empty file holds no pattern, and nothing matches. Otherwise grep
  // drops the newline that ends the file and each line left is a pattern.
  if (text.empty() && encoding != text_encoding::unsupported) return;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // One expression for the whole set, led by ".*" and matched from the
  // start of the line only: glibc then reads a line once, where a search
  // from every position costs the square of its length on long lines.
  // Inside the group, '^' still holds only at the start of the line.
  std::string joined = ".*(";
  bool first = true;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pattern = text.substr(start, end - start);
    start = end + 1;
    why_ = egrep_fallback_reason(pattern, encoding);
    if (!why_.empty()) return;
    if (pattern.empty()) {
      match_all_ = true;
      continue;
    }
    if (take_word_set(pattern)) continue;
    joined += first ? "(" : "|(";
    joined.append(pattern);
    joined += ')';
    first = false;
  }
  if (first) return;
  joined += ')';
  locale_scope locale;
  auto c = std::make_unique<compiled>();
  c->buffer.fastmap = c->fastmap.data();
  re_syntax_options = egrep_syntax;
  if (const char* error = re_compile_pattern(joined.data(), joined.size(), &c->buffer)) {
    why_ = std::string("a pattern grep rejects (") + error + ")";
    return;
  }
  regexes_.push_back(std::move(c));
}

egrep_patterns::~egrep_patterns() = default;

bool egrep_patterns::take_word_set(std::string_view pattern) {
  for (const word_list_form& form : word_list_forms) {
    if (!pattern.starts_with(form.before) || !pattern.ends_with(form.after) ||
        pattern.size() <= form.before.size() + form.after.size())
      continue;
    const std::string_view list =
        pattern.substr(form.before.size(), pattern.size() - form.before.size() - form.after.size());
    std::vector<std::string_view> words;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find('|', start);
      if (end == std::string_view::npos) end = list.size();
      const std::string_view word = list.substr(start, end - start);
      if (word.empty() || !std::all_of(word.begin(), word.end(), word_list_char)) return false;
      words.push_back(word);
      start = end + 1;
    }
    (form.member ? member_words_ : whole_words_).insert(words.begin(), words.end());
    return true;
  }
  return false;
}

bool egrep_patterns::word_sets_match(std::string_view line) const {
  return find_listed_word(line, [&](std::string_view word, bool member) {
    return whole_words_.contains(word) || (member && member_words_.contains(word));
  });
}

bool egrep_patterns::matches(std::string_view line) const {
  if (match_all_) return true;
  if ((!whole_words_.empty() || !member_words_.empty()) && word_sets_match(line)) return true;
  const auto length = static_cast<regoff_t>(line.size());
  for (const auto& c : regexes_)
    if (re_match(&c->buffer, line.data(), length, 0, nullptr) >= 0) return true;
  return false;
}

bool egrep_patterns::searchable(std::string_view text) const {
  if (text.find('\0') != std::string_view::npos) return false;
  if (encoding_ == text_encoding::utf8 && has_encoding_error(text)) return false;
  return encoding_ != text_encoding::unsupported;
}

bool egrep_patterns::matching_lines(std::string_view text, std::vector<long>* numbers) const {
  numbers->clear();
  if (!usable() || !searchable(text)) return false;
  if (regexes_.empty() && !match_all_ && whole_words_.empty() && member_words_.empty()) return true;
  // Lines longer than regoff_t can count are left to grep.
  if (text.size() > static_cast<size_t>(0x7fffffff)) return false;
  locale_scope locale;
  long number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    if (matches(text.substr(start, end - start))) numbers->push_back(number);
    start = end + 1;
  }
  return true;
}

bool egrep_patterns::search(std::string_view text, std::string* out) const {
  std::vector<long> numbers;
  if (!matching_lines(text, &numbers)) return false;
  out->clear();
  // Walk the text once more, writing the selected lines as grep -n does.
  size_t start = 0;
  long number = 1;
  for (long wanted : numbers) {
    for (; number < wanted; ++number) start = text.find('\n', start) + 1;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    *out += std::to_string(wanted);
    *out += ':';
    out->append(text.substr(start, end - start));
    *out += '\n';
  }
  return true;
}
