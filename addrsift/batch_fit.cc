/*
 * Judges from its text alone whether a file may join a shared preprocessor run. fit_for_batch
 * joins continued lines first, then a reader walks the result once, and the first construct it
 * cannot place ends the walk with a reason. Pieces of run-dependent names are gathered on the way
 * and weighed at the end, if a paste was seen. The reader holds views into the joined text and the
 * predefined set, so both must outlive it.
 */
#include "batch_fit.h"

#include <array>
#include <cstring>

#include "char_class.h"
#include "read_line.h"

namespace {
// Built-ins whose value a shared run would change, or which act on the
// run's state (_Pragma) or on where the file lies (__has_include).
constexpr std::array<std::string_view, 10> run_dependent = {
    "__COUNTER__", "__INCLUDE_LEVEL__", "__BASE_FILE__", "__FILE_NAME__", "__TIMESTAMP__",
    "__DATE__",    "__TIME__",          "_Pragma",       "__has_include", "__has_include_next"};

// A substring test at any position: DATE, __TI and a bare _ all count, since a paste could join
// such pieces.
bool part_of_run_dependent(std::string_view word) {
  for (std::string_view name : run_dependent)
    if (name.find(word) != std::string_view::npos) return true;
  return false;
}

/// The text with every backslash-newline removed, as the preprocessor's
/// second phase does; false when a backslash ends a line behind blanks or a
/// lone carriage return stands somewhere (read differently by versions).
bool splice_lines(std::string_view in, std::string* out, std::string* why) {
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\0') return *why = "a NUL byte", false;
    if (c == '\r' && (i + 1 >= in.size() || in[i + 1] != '\n')) return *why = "a lone carriage return", false;
    if (c == '\\') {
      size_t j = i + 1;
      if (j < in.size() && in[j] == '\r') ++j;
      if (j < in.size() && in[j] == '\n') {
        // The loop's own ++i then steps past the newline, so ab and cd on either side of the pair
        // become abcd.
        i = j;
        continue;
      }
      size_t k = i + 1;
      while (k < in.size() && blank(in[k])) ++k;
      if (k > i + 1 && k < in.size() && (in[k] == '\n' || in[k] == '\r'))
        return *why = "a backslash before blanks", false;
    }
    *out += c;
  }
  return true;
}

class reader {
 public:
  reader(std::string_view text, const predefined_macros& predefined, batch_fit* fit)
      : t_(text), predefined_(predefined), fit_(fit) {
    fragments_.insert(predefined.fragments.begin(), predefined.fragments.end());
  }

  // Each step moves i_ forward or sets alone, so the loop ends. The paste test waits for the end
  // because a piece may stand after the ## that uses it.
  void run() {
    while (i_ < t_.size() && !fit_->alone) step();
    if (!fit_->alone && paste_ && spellable()) alone("a token paste that may spell a run-dependent built-in");
  }

 private:
  void alone(const std::string& why) {
    if (fit_->alone) return;
    fit_->alone = true;
    fit_->why = why;
  }

  bool at(size_t k, std::string_view s) const { return t_.substr(k, s.size()) == s; }

  void step() {
    const char c = t_[i_];
    if (c == '\n') {
      ++i_;
      bol_ = true;
      comment_on_line_ = false;
      return;
    }
    if (blank(c) || c == '\r') return void(++i_);
    // Comments are taken before bol_ is cleared, so a # that follows one at the start of a line
    // still reaches the comment_on_line_ test.
    if (at(i_, "/*")) return block_comment();
    if (at(i_, "//")) return line_comment();
    if (at(i_, "%:")) return alone("a digraph directive sign");
    if (c == '#') {
      if (at(i_, "##")) paste_ = true;
      if (bol_) {
        if (comment_on_line_) return alone("a directive after a comment");
        bol_ = false;
        return directive();
      }
      return void(++i_);
    }
    bol_ = false;
    if (c == '"' || c == '\'') return quoted(c);
    if (identifier_char(c)) return identifier();
    if (c == '\\') return alone("a universal character name");
    ++i_;
  }

  // A comment counts as a blank: newlines inside it leave bol_ as it was, and a # behind its last
  // line still follows a comment. An unclosed one takes the rest of the text.
  void block_comment() {
    const size_t end = t_.find("*/", i_ + 2);
    comment_on_line_ = true;
    i_ = end == std::string_view::npos ? t_.size() : end + 2;
  }

  void line_comment() {
    const size_t end = t_.find('\n', i_);
    i_ = end == std::string_view::npos ? t_.size() : end;
  }

  // Contents are skipped, so a name inside a literal sends no file off. An escaped character
  // cannot close it, and a literal left open ends at the newline.
  void quoted(char quote) {
    for (++i_; i_ < t_.size() && t_[i_] != '\n'; ++i_) {
      if (t_[i_] == '\\' && i_ + 1 < t_.size() && t_[i_ + 1] != '\n') {
        ++i_;
      } else if (t_[i_] == quote) {
        ++i_;
        return;
      }
    }
  }

  std::string_view word() {
    const size_t start = i_;
    while (i_ < t_.size() && identifier_char(t_[i_])) ++i_;
    return t_.substr(start, i_ - start);
  }

  // Any word ending in R right before a double quote counts (R, LR, u8R), because quoted would
  // take backslashes and quotes inside a raw string for escapes and ends.
  void identifier() {
    const std::string_view w = word();
    if (i_ < t_.size() && t_[i_] == '"' && !w.empty() && w.back() == 'R') return alone("a raw string literal");
    check_name(w);
  }

  void check_name(std::string_view w) {
    for (std::string_view name : run_dependent)
      if (w == name) return alone("uses " + std::string(name));
    if (part_of_run_dependent(w)) fragments_.insert(w);
  }

  /// Whether pasting identifiers, each taken whole, can spell a run-dependent
  /// name. A paste's operands are tokens of the file, of arguments written in
  /// it, or of the predefined macros' definitions.
  bool spellable() const {
    // reached[n] says that the first n characters can be built from pieces, each usable any number
    // of times. With __DA and TE__, __DATE__ goes from reached[0] to reached[4] to reached[8], its
    // full length.
    for (std::string_view name : run_dependent) {
      std::vector<bool> reached(name.size() + 1, false);
      reached[0] = true;
      for (size_t at = 0; at < name.size(); ++at) {
        if (!reached[at]) continue;
        for (std::string_view piece : fragments_)
          if (name.substr(at).starts_with(piece)) reached[at + piece.size()] = true;
      }
      if (reached[name.size()]) return true;
    }
    return false;
  }

  void skip_blanks_in_directive() {
    while (i_ < t_.size() && blank(t_[i_])) ++i_;
    if (at(i_, "/*") || at(i_, "//")) alone("a comment inside a directive");
  }

  // Reads only as far as the macro's name. Parameters and body are left to step, which sees the
  // pastes, literals and names in them like other text.
  void directive() {
    ++i_;  // '#'
    skip_blanks_in_directive();
    const std::string_view name = word();
    if (name.empty()) return;  // the null directive, or text cpp rejects
    if (name != "define" && name != "undef") return alone("a directive the first stages left visible");
    skip_blanks_in_directive();
    const std::string_view macro = word();
    if (macro.empty()) return;
    const std::string m(macro);
    // The change would outlast this file: an #undef after it removes the macro for the files that
    // follow and does not restore the predefined value.
    if (predefined_.names.contains(m)) return alone("redefines the predefined " + m);
    for (std::string_view b : builtin_macro_names())
      if (macro == b) return alone("redefines the built-in " + m);
    check_name(macro);
    // An #undef in the file takes no name off the list, and a repeated #define lists it again;
    // undefining a name that is not defined does no harm.
    if (name == "define") fit_->defined.push_back(m);
  }

  std::string_view t_;
  const predefined_macros& predefined_;
  batch_fit* fit_;
  size_t i_ = 0;
  bool bol_ = true;
  bool comment_on_line_ = false;
  bool paste_ = false;
  std::unordered_set<std::string_view> fragments_;  // identifiers that are part of a run-dependent name
};
}  // namespace

const std::vector<std::string_view>& builtin_macro_names() {
  static const std::vector<std::string_view> names = {
      "__FILE__",           "__LINE__",        "__COUNTER__",       "__INCLUDE_LEVEL__",
      "__BASE_FILE__",      "__FILE_NAME__",   "__TIMESTAMP__",     "__DATE__",
      "__TIME__",           "_Pragma",         "defined",           "__has_include",
      "__has_include_next", "__has_attribute", "__has_c_attribute", "__has_cpp_attribute",
      "__has_builtin",      "__VA_ARGS__",     "__VA_OPT__"};
  return names;
}

predefined_macros read_predefined(std::string_view dump) {
  predefined_macros predefined;
  while (!dump.empty()) {
    std::string_view line = take_line(dump);
    if (!line.starts_with("#define ")) continue;
    line.remove_prefix(8);
    size_t n = 0;
    while (n < line.size() && identifier_char(line[n])) ++n;
    predefined.names.emplace(line.substr(0, n));
    // The words of the parameters and the body; numbers (1.0e-3F, 0x7fL)
    // and literals hold none.
    for (size_t i = n; i < line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '"' || c == '\'') {
        for (++i; i < line.size() && line[i] != static_cast<char>(c); ++i)
          if (line[i] == '\\') ++i;
        ++i;
      } else if ((c >= '0' && c <= '9') ||
                 (c == '.' && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9')) {
        // Taking the suffix with the digits matters: F or L read as a word would count as a piece
        // of __FILE_NAME__.
        for (++i; i < line.size(); ++i) {
          const char d = line[i];
          const bool sign = (d == '+' || d == '-') && strchr("eEpP", line[i - 1]);
          if (!identifier_char(d) && d != '.' && !sign) break;
        }
      } else if (identifier_char(c)) {
        const size_t start = i;
        while (i < line.size() && identifier_char(line[i])) ++i;
        const std::string_view word = line.substr(start, i - start);
        if (part_of_run_dependent(word)) predefined.fragments.emplace(word);
      } else {
        ++i;
      }
    }
  }
  return predefined;
}

batch_fit fit_for_batch(std::string_view text, const predefined_macros& predefined) {
  batch_fit fit;
  std::string spliced;
  if (!splice_lines(text, &spliced, &fit.why)) {
    fit.alone = true;
    return fit;
  }
  reader(spliced, predefined, &fit).run();
  // Names gathered before the doubtful construct are dropped with it.
  if (fit.alone) fit.defined.clear();
  return fit;
}
