#include "cpp_lines.h"

#include <algorithm>
#include <array>
#include <string>

#include "char_class.h"
#include "raw_string.h"

namespace cpp_lines {
namespace {
/// Length of the line end at p: "\n", "\r\n" or a lone "\r"; 0 for none.
size_t line_end_length(std::string_view t, size_t p) {
  if (p >= t.size()) return 0;
  if (t[p] == '\n') return 1;
  if (t[p] == '\r') return p + 1 < t.size() && t[p + 1] == '\n' ? 2 : 1;
  return 0;
}

void split_lines(std::string_view t, reading* r) {
  long physical = 1;
  size_t start = 0;
  for (size_t p = t.find_first_of("\r\n"); p != std::string_view::npos; p = t.find_first_of("\r\n", start)) {
    const size_t e = line_end_length(t, p);
    r->starts.push_back(start);
    r->ends.push_back(p);
    r->physical.push_back(physical);
    if (t[p + e - 1] == '\n') ++physical;
    start = p + e;
  }
  if (start < t.size()) {
    r->starts.push_back(start);
    r->ends.push_back(t.size());
    r->physical.push_back(physical);
  }
  r->physical_lines = static_cast<long>(std::count(t.begin(), t.end(), '\n'));
  if (!t.empty() && t.back() != '\n') ++r->physical_lines;
  r->clean.assign(r->starts.size(), 0);
}

class lexer {
 public:
  lexer(std::string_view text, reading* r) : t_(text), n_(text.size()), r_(r) {}

  void run() {
    if (r_->starts.empty()) return;
    r_->clean[0] = 1;
    bool bol = true;
    for (size_t i = 0;;) {
      i = skip_splices(i);
      if (i >= n_) return;
      if (const size_t e = line_end_length(t_, i)) {
        i += e;
        bol = true;
        if (i < n_) r_->clean[line_of(i) - 1] = 1;
        continue;
      }
      const char c = t_[i];
      if (blank_or_nul(c)) {
        ++i;
      } else if (size_t after; comment(i, &after)) {
        if (after == std::string_view::npos) return;
        i = after;  // a comment is blank: the line may still start a directive
      } else if (bol && directive_sign(i)) {
        i = read_directive(i);
        bol = false;  // a directive kept as text leaves the rest of its line text
      } else {
        bol = false;
        i = token(i, false);
        if (i == std::string_view::npos) return;
      }
    }
  }

 private:
  /// p, or past the backslash-newlines (blanks allowed before the newline) that start there.
  size_t skip_splices(size_t p) const {
    while (p < n_ && t_[p] == '\\') {
      size_t q = p + 1;
      while (q < n_ && blank_or_nul(t_[q])) ++q;
      const size_t e = line_end_length(t_, q);
      if (e == 0) break;
      p = q + e;
    }
    return p;
  }
  bool char_at(size_t p, char c) const { return p < n_ && t_[p] == c; }

  /// The line, from 1, that holds offset p. The text is read forwards, so
  /// the search starts where the last one ended.
  long line_of(size_t p) {
    const std::vector<size_t>& starts = r_->starts;
    if (p < starts[cursor_]) cursor_ = 0;
    while (cursor_ + 1 < starts.size() && starts[cursor_ + 1] <= p) ++cursor_;
    return static_cast<long>(cursor_) + 1;
  }

  /// True when a comment starts at i; after is then past it, or npos when
  /// it never ends (the text ends open).
  bool comment(size_t i, size_t* after) {
    if (t_[i] != '/') return false;
    const size_t j = skip_splices(i + 1);
    if (char_at(j, '*')) {
      for (size_t q = t_.find('*', j + 1); q != std::string_view::npos; q = t_.find('*', q + 1)) {
        const size_t s = skip_splices(q + 1);
        if (char_at(s, '/')) return *after = s + 1, true;
      }
      r_->open_at = i;
      return *after = std::string_view::npos, true;
    }
    if (!char_at(j, '/')) return false;
    *after = logical_line_end(j + 1);
    return true;
  }

  /// The first line end from p on that no backslash continues.
  size_t logical_line_end(size_t p) const {
    for (;;) {
      const size_t e = t_.find_first_of("\r\n", p);
      if (e == std::string_view::npos) return n_;
      size_t b = e;
      while (b > p && blank_or_nul(t_[b - 1])) --b;
      if (b == p || t_[b - 1] != '\\') return e;
      p = e + line_end_length(t_, e);
    }
  }

  /// A '#' or "%:" that is a token of its own (not "##" or "%:%:").
  bool directive_sign(size_t i) const {
    if (t_[i] == '#') return !char_at(skip_splices(i + 1), '#');
    if (t_[i] != '%') return false;
    const size_t colon = skip_splices(i + 1);
    if (!char_at(colon, ':')) return false;
    const size_t k = skip_splices(colon + 1);
    return !(char_at(k, '%') && char_at(skip_splices(k + 1), ':'));
  }

  /// Reads the directive whose sign is at i; returns where its line goes on.
  size_t read_directive(size_t i) {
    size_t p = skip_splices(i + 1);
    if (t_[i] == '%') p = skip_splices(p + 1);  // the ':'
    for (;;) {
      p = skip_splices(p);
      if (p < n_ && blank_or_nul(t_[p]))
        ++p;
      else
        break;
    }
    std::string name;
    for (p = skip_splices(p); p < n_ && identifier_char(t_[p]); p = skip_splices(p + 1))
      if (name.size() < 8) name += t_[p];
    directive d{i, directive_kind::other, line_of(i), line_of(i)};
    if (name == "define") d.kind = directive_kind::define;
    if (name == "undef") d.kind = directive_kind::undef;
    if (d.kind == directive_kind::other) {
      // Kept as text: the preprocessor reads the rest of its line as text.
      r_->directives.push_back(d);
      return p;
    }
    // A definition ends with its logical line, which a block comment carries on.
    for (;;) {
      p = skip_splices(p);
      if (p >= n_ || line_end_length(t_, p)) break;
      size_t after;
      if (comment(p, &after)) {
        if (after == std::string_view::npos) {
          p = n_;
          break;
        }
        p = after;
      } else {
        p = token(p, true);
      }
    }
    d.last_line = line_of(p < n_ ? p : n_ - 1);
    r_->directives.push_back(d);
    return p;
  }

  /// Past the token at i (a literal, a word or one character); npos when a
  /// raw string never ends.
  size_t token(size_t i, bool in_directive) {
    const char c = t_[i];
    if (c == '"' || c == '\'') return quoted(i);
    if (!identifier_char(c)) return i + 1;
    // Only a word as short as a raw string's prefix needs its letters kept.
    char word[4];
    size_t length = 0;
    char last = 0;
    size_t p = i;
    const bool number = digit(c);
    for (; p < n_; p = skip_splices(p)) {
      const char w = t_[p];
      const bool exponent_sign =
          number && (w == '+' || w == '-') && (last == 'e' || last == 'E' || last == 'p' || last == 'P');
      if (!identifier_char(w) && !(number && w == '.') && !exponent_sign) break;
      if (length < sizeof word) word[length] = w;
      ++length;
      last = w;
      ++p;
    }
    if (number || length > sizeof word || !char_at(p, '"')) return p;
    for (std::string_view prefix : raw_prefixes)
      if (std::string_view(word, length) == prefix) return raw_string(i, p, in_directive);
    return p;
  }

  /// Past the string or character literal at i; one that is not closed
  /// ends with its logical line.
  size_t quoted(size_t i) const {
    const char quote = t_[i];
    for (size_t p = i + 1;;) {
      p = skip_splices(p);
      if (p >= n_ || line_end_length(t_, p)) return p;
      if (t_[p] == quote) return p + 1;
      if (t_[p] == '\\') {
        p = skip_splices(p + 1);
        if (p < n_ && !line_end_length(t_, p)) ++p;
        continue;
      }
      ++p;
    }
  }

  /// Past the raw string whose quote is at q, after its prefix. Its text is read as written,
  /// backslash-newlines included. A delimiter that is too long or holds a
  /// character it may not makes the literal run to the next quote.
  size_t raw_string(size_t prefix, size_t q, bool in_directive) {
    const size_t limit = in_directive ? t_.find_first_of("\r\n", q) : std::string_view::npos;
    const size_t end = raw_string_end(t_, q);
    if (end != std::string_view::npos && (limit == std::string_view::npos || end <= limit)) return end;
    if (in_directive) return limit == std::string_view::npos ? n_ : limit;
    r_->open_at = prefix;
    return std::string_view::npos;
  }

  std::string_view t_;
  size_t n_;
  reading* r_;
  size_t cursor_ = 0;
};
}  // namespace

reading read(std::string_view text) {
  reading r;
  split_lines(text, &r);
  lexer(text, &r).run();
  return r;
}
}  // namespace cpp_lines
