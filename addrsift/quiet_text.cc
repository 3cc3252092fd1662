#include "quiet_text.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "char_class.h"
#include "raw_string.h"

namespace {
/// One conditional block: whether the branch being read is dead, and
/// whether its condition is known (0 or 1) and a branch was taken.
struct conditional {
  bool dead = false;
  bool known = false;
  bool taken = false;
};

constexpr int notdef = 2;

constexpr bool word_start(char c) { return identifier_char(c) && !digit(c); }

/// Whether a word at pos of a literal is a conversion's: after a '%' and
/// the flags, widths and precisions a conversion may hold.
bool conversion(std::string_view text, size_t start, size_t pos) {
  for (size_t k = pos; k > start; --k) {
    const char c = text[k - 1];
    if (c == '%') return true;
    if (!digit(c) && c != '.' && c != '-' && c != '+' && c != ' ' && c != '#' && c != '*' && c != '\'') return false;
  }
  return false;
}

class quieter {
 public:
  explicit quieter(std::string_view text) : t_(text), out_(text) {}

  std::string run() {
    while (p_ < t_.size()) line();
    quiet_generic_members();
    return std::move(out_);
  }

 private:
  // Counted as the blocks open and close, so that deep nesting costs
  // nothing for each line.
  bool dead() const { return dead_blocks_ > 0; }

  /// Length of the line end at p: "\n", "\r\n" or a lone "\r"; 0 for none.
  size_t line_end(size_t p) const {
    if (p >= t_.size()) return 0;
    if (t_[p] == '\n') return 1;
    if (t_[p] == '\r') return p + 1 < t_.size() && t_[p + 1] == '\n' ? 2 : 1;
    return 0;
  }

  /// One line from p_, with what a backslash joins to it.
  void line() {
    const size_t start = p_;
    const bool was_dead = dead();
    directive_comments_ = false;
    directive_line_ = false;
    if (!in_comment_) directive_at(start);
    const bool blank_it = was_dead && dead();
    while (p_ < t_.size()) {
      if (const size_t e = line_end(p_)) {
        size_t k = p_;
        while (k > start && blank_or_nul(t_[k - 1])) --k;
        const bool joined = k > start && t_[k - 1] == '\\';
        p_ += e;
        if (!joined) break;
        continue;
      }
      if (blank_it) {
        out_[p_++] = ' ';
        continue;
      }
      code_char();
    }
  }

  /// Reads the directive the line at start holds, if any; the conditional
  /// ones move the block stack.
  void directive_at(size_t start) {
    size_t k = skip_blanks(start);
    if (k < t_.size() && t_[k] == '#')
      ++k;
    else if (t_.substr(k, 2) == "%:")
      k += 2;
    else
      return;
    directive_line_ = true;
    k = skip_blanks(k);
    size_t e = k;
    while (e < t_.size() && identifier_char(t_[e])) ++e;
    const std::string_view name = t_.substr(k, e - k);
    // The next stage hides a directive from the preprocessor by rewriting
    // it through the last "if", "end", "else" or "include" of the line,
    // and would take a comment's "don't build if" for it; a definition it
    // leaves alone, and shows whole.
    directive_comments_ = name != "define" && name != "undef";
    const int value = condition_value(e);
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      conditional c;
      if (name == "if" && (value == 0 || value == 1)) c = {value == 0, true, value == 1};
      // The old idiom for code kept out of every build.
      if (name == "ifdef" && value == notdef) c = {true, true, false};
      stack_.push_back(c);
      dead_blocks_ += c.dead;
      return;
    }
    if (stack_.empty() || (name != "elif" && name != "else" && name != "endif")) return;
    dead_blocks_ -= stack_.back().dead;
    if (name == "endif") {
      stack_.pop_back();
      return;
    }
    branch(name, value);
    dead_blocks_ += stack_.back().dead;
  }

  /// An #elif or #else of the innermost block.
  void branch(std::string_view name, int value) {
    if (name == "elif") {
      conditional& c = stack_.back();
      if (!c.known) return;
      if (c.taken) {
        c.dead = true;
      } else if (value == 0 || value == 1) {
        c = {value == 0, true, value == 1};
      } else {
        c = {};
      }
    } else {
      conditional& c = stack_.back();
      if (c.known) c.dead = c.taken;
    }
  }

  /// 0 or 1 when the condition from k to the line's end is that literal
  /// (in parentheses or not, comments aside), notdef for that name, else -1.
  int condition_value(size_t k) const {
    std::string bare;
    for (size_t i = k; i < t_.size() && !line_end(i); ++i) {
      if (t_.substr(i, 2) == "/*") {
        const size_t close = t_.find("*/", i + 2);
        if (close == std::string_view::npos) break;
        i = close + 1;
      } else if (t_.substr(i, 2) == "//") {
        break;
      } else if (!blank(t_[i]) && t_[i] != '(' && t_[i] != ')') {
        bare += t_[i];
      }
    }
    return bare == "0" ? 0 : bare == "1" ? 1 : bare == "notdef" ? notdef : -1;
  }

  size_t skip_blanks(size_t k) const {
    for (;;) {
      while (k < t_.size() && blank(t_[k])) ++k;
      if (t_.substr(k, 2) != "/*") return k;
      const size_t close = t_.find("*/", k + 2);
      // A comment that goes on to another line hides no directive after it.
      if (close == std::string_view::npos || t_.substr(k, close - k).find_first_of("\r\n") != std::string_view::npos)
        return t_.size();
      k = close + 2;
    }
  }

  /// Moves past one character of live code, or past what it starts
  /// within this line: a comment, or a literal whose words are blanked.
  void code_char() {
    const char c = t_[p_];
    if (in_comment_) {
      if (t_.substr(p_, 2) == "*/") {
        in_comment_ = false;
        p_ += 2;
      } else {
        comment_char();
      }
      return;
    }
    if (t_.substr(p_, 2) == "/*") {
      in_comment_ = true;
      p_ += 2;
    } else if (t_.substr(p_, 2) == "//") {
      p_ += 2;
      // A backslash at its end carries the comment on to the next line.
      while (p_ < t_.size() && !line_end(p_)) {
        if (const size_t joined = splice(p_))
          p_ += joined;
        else
          comment_char();
      }
    } else if (c == '"' || c == '\'') {
      literal(c);
    } else if (identifier_char(c)) {
      // A word, so that the quote of a prefix (u8"...", L'x') is found after it.
      const size_t word = p_;
      while (p_ < t_.size() && identifier_char(t_[p_])) ++p_;
      const std::string_view name = t_.substr(word, p_ - word);
      if (name == "struct") generic_member_at(p_);
      if (p_ < t_.size() && t_[p_] == '"' &&
          std::find(raw_prefixes.begin(), raw_prefixes.end(), name) != raw_prefixes.end())
        raw_literal();
    } else {
      if (c == '{') {
        open_.push_back(bodies_.size());
        bodies_.push_back({p_, std::string_view::npos, structure_body(p_)});
      } else if (c == '}' && !open_.empty()) {
        bodies_[open_.back()].close = p_;
        open_.pop_back();
      }
      ++p_;
    }
  }

  /// Moves past a character of a comment, blanked on a directive line; the
  /// delimiters and a backslash that may join the next line stay.
  void comment_char() {
    if (directive_comments_ && t_[p_] != '\\') out_[p_] = ' ';
    ++p_;
  }

  /// A structure's or union's body opens at p: "struct x {", "union {".
  bool structure_body(size_t p) const {
    const auto word_before = [&](size_t end) {
      while (end > 0 && (blank(t_[end - 1]) || t_[end - 1] == '\n' || t_[end - 1] == '\r')) --end;
      size_t start = end;
      while (start > 0 && identifier_char(t_[start - 1])) --start;
      return std::pair{t_.substr(start, end - start), start};
    };
    const auto [last, at] = word_before(p);
    if (last == "struct" || last == "union") return true;
    const std::string_view tag = word_before(at).first;
    return !last.empty() && (tag == "struct" || tag == "union");
  }

  /// After "struct" at p: a struct sockaddr held by value ("struct
  /// sockaddr sa;"), which the body it stands in may show to be a
  /// container for any family.
  void generic_member_at(size_t p) {
    size_t k = p;
    while (k < t_.size() && blank(t_[k])) ++k;
    if (t_.substr(k, 8) != "sockaddr" || (k + 8 < t_.size() && identifier_char(t_[k + 8]))) return;
    size_t after = k + 8;
    while (after < t_.size() && blank(t_[after])) ++after;
    if (after < t_.size() && word_start(t_[after]) && !open_.empty()) by_value_.push_back({k, open_.back()});
  }

  /// A struct sockaddr by value beside an IPv6 member in one structure or
  /// union holds an address of any family: no IPv4 tie of its own.
  void quiet_generic_members() {
    for (const auto& [at, body] : by_value_) {
      const structure& b = bodies_[body];
      if (!b.structure || b.close == std::string_view::npos) continue;
      const std::string_view inside = std::string_view(out_).substr(b.open, b.close - b.open);
      if (inside.find("sockaddr_in6") == std::string_view::npos && inside.find("in6_addr") == std::string_view::npos &&
          inside.find("sockaddr_storage") == std::string_view::npos)
        continue;
      for (size_t k = at; k < at + 8; ++k) out_[k] = ' ';
    }
  }

  /// Length of a backslash and the line end after it at p, which join two
  /// lines into one before anything else reads them; 0 for none.
  size_t splice(size_t p) const {
    if (p >= t_.size() || t_[p] != '\\') return 0;
    // Blanks may stand between them, as the preprocessor reads it.
    size_t q = p + 1;
    while (q < t_.size() && blank_or_nul(t_[q])) ++q;
    return line_end(q) ? q + line_end(q) - p : 0;
  }

  /// A literal from its opening quote at p_ to its closing one or the end
  /// of its line, lines a backslash joins included, with its words blanked.
  void literal(char quote) {
    const size_t start = ++p_;
    while (p_ < t_.size() && !line_end(p_) && t_[p_] != quote) {
      if (const size_t joined = splice(p_)) {
        p_ += joined;
      } else if (t_[p_] == '\\' && p_ + 1 < t_.size() && !line_end(p_ + 1)) {
        escape();
      } else if (word_start(t_[p_])) {
        literal_word(start, t_.size());
      } else {
        ++p_;
      }
    }
    if (p_ < t_.size() && t_[p_] == quote) ++p_;
  }

  /// A raw string from its opening quote at p_, over every line it runs
  /// to, with its words blanked; one that never closes is read as any
  /// other literal.
  void raw_literal() {
    const size_t paren = raw_delimiter_end(t_, p_);
    const size_t end = raw_string_end(t_, p_);
    if (paren >= t_.size() || t_[paren] != '(' || end == std::string_view::npos) return;
    // In a directive it ends with the line, as the preprocessor reads it.
    if (directive_line_ && end > t_.find_first_of("\r\n", p_)) return;
    // The delimiters stay as they are, for the stages that read it next.
    const size_t start = paren + 1, body_end = end - (paren - p_) - 1;
    p_ = start;
    while (p_ < body_end) {
      if (word_start(t_[p_]))
        literal_word(start, body_end);
      else
        ++p_;
    }
    p_ = end;
  }

  /// Moves past the word at p_ of a literal whose text starts at start,
  /// up to limit, blanked unless it is a conversion's.
  void literal_word(size_t start, size_t limit) {
    const size_t word = p_;
    while (p_ < limit && identifier_char(t_[p_])) ++p_;
    if (!conversion(t_, start, word))
      for (size_t k = word; k < p_; ++k) out_[k] = ' ';
  }

  /// Moves past the escape at p_ whole: "\n", "\x41", "\u00e9", "\101".
  void escape() {
    ++p_;
    // A backslash at a line's end is joined away first: "\\<newline>n" is "\n".
    while (const size_t joined = splice(p_)) p_ += joined;
    if (p_ >= t_.size() || line_end(p_)) return;
    const char c = t_[p_++];
    size_t most = c == 'x' ? std::string_view::npos : c == 'u' ? 4 : c == 'U' ? 8 : 0;
    if (most) {
      for (; most > 0 && p_ < t_.size() && hex_digit(t_[p_]); --most) ++p_;
    } else if (c >= '0' && c <= '7') {
      for (int n = 1; n < 3 && p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '7'; ++n) ++p_;
    }
  }

  std::string_view t_;
  std::string out_;
  size_t p_ = 0;
  bool in_comment_ = false;
  bool directive_comments_ = false;  // the line is a directive whose comments are blanked
  bool directive_line_ = false;      // the line is a directive
  std::vector<conditional> stack_;
  size_t dead_blocks_ = 0;  // of stack_
  struct structure {
    size_t open, close;
    bool structure;  // a struct's or union's body, not a function's or an initializer's
  };
  std::vector<structure> bodies_;
  std::vector<size_t> open_;                         // of bodies_, innermost last
  std::vector<std::pair<size_t, size_t>> by_value_;  // "sockaddr" of a struct sockaddr by value, and its body
};
}  // namespace

std::string quiet_text(std::string_view text) { return quieter(text).run(); }
