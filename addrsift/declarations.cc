#include "declarations.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "char_class.h"

namespace {
enum class kind { identifier, number, literal, punctuation, conditional };

struct token {
  std::string_view text;
  kind what;
  long line;
};

constexpr std::array<std::string_view, 4> tags = {"struct", "union", "enum", "class"};
// The braces, parentheses and conditionals kept open at once: real code
// nests far less, and a hostile text costs no more than this for each line.
constexpr size_t most_nesting = 256;
constexpr std::array<std::string_view, 7> conditionals = {"if", "ifdef", "ifndef", "elif", "else", "endif", "elifdef"};
// Words that never name a declared thing.
constexpr std::array<std::string_view, 52> keywords = {
    "auto",   "break",     "case",      "char",       "const",    "continue", "default",  "do",       "double",
    "else",   "enum",      "extern",    "float",      "for",      "goto",     "if",       "inline",   "int",
    "long",   "register",  "restrict",  "return",     "short",    "signed",   "sizeof",   "static",   "struct",
    "switch", "typedef",   "union",     "unsigned",   "void",     "volatile", "while",    "_Bool",    "bool",
    "class",  "namespace", "new",       "delete",     "throw",    "operator", "template", "typename", "using",
    "public", "private",   "protected", "__restrict", "_Alignof", "alignof",  "asm"};
// Of those, the ones a type may be written with.
constexpr std::array<std::string_view, 11> type_keywords = {"char",   "double",   "float", "int",   "long", "short",
                                                            "signed", "unsigned", "void",  "_Bool", "bool"};
// Between a type and the name it declares.
constexpr std::array<std::string_view, 5> qualifiers = {"const", "volatile", "restrict", "__restrict", "*"};
// A family that, passed on as a call's argument, makes the call IPv4's.
constexpr std::array<std::string_view, 2> ipv4_families = {"AF_INET", "PF_INET"};
// What follows the name in a declaration: an end, a next name, an
// initializer, an array, a parameter's end, a bit-field.
constexpr std::array<std::string_view, 6> declaration_ends = {";", ",", "=", "[", ")", ":"};

template <size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Most identifiers are no keyword: the set answers them at once.
bool keyword(std::string_view word) {
  static const std::unordered_set<std::string_view> set(keywords.begin(), keywords.end());
  return set.contains(word);
}

bool is_name(const token& t) { return t.what == kind::identifier && !keyword(t.text); }
bool may_be_type(const token& t) {
  return t.what == kind::identifier && (!keyword(t.text) || one_of(t.text, type_keywords) || one_of(t.text, tags));
}

/// The text's tokens outside directives, and its macro definitions.
class tokenizer {
 public:
  tokenizer(std::string_view text, std::vector<name_use>* uses) : text_(text), uses_(uses) {}

  void run(std::vector<token>* tokens, std::vector<macro_definition>* macros) {
    bool line_start = true;
    while (p_ < text_.size()) {
      const char c = text_[p_];
      if (c == '\n') {
        ++line_, ++p_;
        line_start = true;
      } else if (blank(c) || c == '\r' || c == '\f' || c == '\v') {
        ++p_;
      } else if (skip_comment()) {
      } else if (c == '#' && line_start) {
        directive(tokens, macros);
      } else {
        line_start = false;
        tokens->push_back(next());
      }
    }
  }

 private:
  bool skip_comment() {
    if (text_[p_] != '/' || p_ + 1 == text_.size()) return false;
    if (text_[p_ + 1] == '*') {
      const size_t end = text_.find("*/", p_ + 2);
      const size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
      line_ += std::count(text_.begin() + p_, text_.begin() + stop, '\n');
      p_ = stop;
      return true;
    }
    if (text_[p_ + 1] == '/') {
      while (p_ < text_.size() && text_[p_] != '\n') ++p_;
      return true;
    }
    return false;
  }

  token next() {
    const size_t start = p_;
    const char c = text_[p_];
    kind what = kind::punctuation;
    if (identifier_char(c) && !digit(c)) {
      what = kind::identifier;
      while (p_ < text_.size() && identifier_char(text_[p_])) ++p_;
      uses_->push_back({text_.substr(start, p_ - start), line_});
    } else if (digit(c)) {
      what = kind::number;
      while (p_ < text_.size() && (identifier_char(text_[p_]) || text_[p_] == '.')) ++p_;
    } else if (c == '"' || c == '\'') {
      what = kind::literal;
      for (++p_; p_ < text_.size() && text_[p_] != c && text_[p_] != '\n'; ++p_)
        if (text_[p_] == '\\' && p_ + 1 < text_.size() && text_[p_ + 1] != '\n') ++p_;
      if (p_ < text_.size() && text_[p_] == c) ++p_;
    } else if (text_.compare(p_, 2, "->") == 0 || text_.compare(p_, 2, "::") == 0) {
      p_ += 2;
    } else {
      ++p_;
    }
    return {text_.substr(start, p_ - start), what, line_};
  }

  /// A directive to its line's end, continued lines too; a definition is kept.
  void directive(std::vector<token>* tokens, std::vector<macro_definition>* macros) {
    const long line = line_;
    ++p_;
    std::vector<token> words;
    while (p_ < text_.size() && text_[p_] != '\n') {
      const char c = text_[p_];
      if (c == '\\' && p_ + 1 < text_.size() && text_[p_ + 1] == '\n')
        p_ += 2, ++line_;
      else if (blank(c) || c == '\r' || c == '\f' || c == '\v' || c == '\\')
        ++p_;
      else if (!skip_comment())
        words.push_back(next());
    }
    // Conditional lines go to the reader, which keeps each branch's nesting.
    if (!words.empty() && one_of(words[0].text, conditionals)) {
      tokens->push_back({words[0].text, kind::conditional, line});
      return;
    }
    if (words.size() < 2 || words[0].text != "define" || words[1].what != kind::identifier) return;
    // A function-like macro's parameters stand right after its name; they
    // are no names of the body.
    size_t from = 2;
    std::vector<std::string_view> parameters;
    if (words.size() > 2 && words[2].text == "(" && adjacent(words[1], words[2])) {
      for (; from < words.size() && words[from].text != ")"; ++from)
        if (words[from].what == kind::identifier) parameters.push_back(words[from].text);
      ++from;
    }
    macro_definition m{std::string(words[1].text), {}, {}, line, from > 2};
    for (size_t i = from; i < words.size(); ++i) {
      if (i > from && !adjacent(words[i - 1], words[i])) m.body += ' ';
      m.body += words[i].text;
      if (!is_name(words[i]) || std::find(parameters.begin(), parameters.end(), words[i].text) != parameters.end())
        continue;
      // A tagged type as it is declared with: "struct in_addr".
      m.names.push_back(i > from && one_of(words[i - 1].text, tags)
                            ? std::string(words[i - 1].text) + " " + std::string(words[i].text)
                            : std::string(words[i].text));
    }
    macros->push_back(std::move(m));
  }

  static bool adjacent(const token& a, const token& b) { return a.text.data() + a.text.size() == b.text.data(); }

  std::string_view text_;
  std::vector<name_use>* uses_;
  size_t p_ = 0;
  long line_ = 1;
};

/// Reads declarations off the tokens, keeping the nesting of braces and
/// parentheses to tell a function's parameters from a call's arguments.
class reader {
 public:
  reader(const std::vector<token>& tokens, declarations* out) : t_(tokens), out_(out) {}

  void run() {
    for (size_t i = 0; i < t_.size(); ++i) {
      const std::string_view s = t_[i].text;
      if (t_[i].what == kind::conditional) {
        conditional(s);
      } else if (s == "{") {
        // extern "C" { and namespace x { leave their contents at file scope.
        const bool open_scope = (i >= 2 && t_[i - 1].what == kind::literal && t_[i - 2].text == "extern") ||
                                (i >= 2 && t_[i - 2].text == "namespace") || (i >= 1 && t_[i - 1].text == "namespace");
        // A body after a parameter list at file scope: a function's, whose
        // parameters it holds.
        if (depth_ == 0 && !open_scope && parens_.empty() && i > 0 && t_[i - 1].text == ")") {
          in_body_ = true;
          body_.swap(parameters_);
          body_function_ = last_function_;
          body_start_ = i;
        }
        parameters_.clear();
        // The structure a body defines, or, for one without a name, is part of.
        // A structure defined inside another is part of the outer one (the
        // id and sequence of struct icmp's echo are its members).
        brace b{!open_scope, {}, {}};
        const auto tag_at = [&](size_t at) { return t_[at].text == "struct" || t_[at].text == "union"; };
        const bool named = i >= 2 && tag_at(i - 2) && t_[i - 1].what == kind::identifier;
        const bool anonymous = i >= 1 && tag_at(i - 1);
        const bool inside = !braces_.empty() && !braces_.back().name.empty();
        if ((named && inside) || (anonymous && !braces_.empty()))
          b.tag = braces_.back().tag, b.name = braces_.back().name;
        else if (named)
          b.tag = t_[i - 2].text, b.name = t_[i - 1].text;
        // Deeper nesting is counted, not kept: each #if copies what is kept.
        if (braces_.size() == most_nesting) {
          ++too_deep_;
          continue;
        }
        braces_.push_back(b);
        depth_ += !open_scope;
      } else if (s == "}") {
        if (too_deep_ > 0) {
          --too_deep_;
        } else if (!braces_.empty()) {
          const brace closed = braces_.back();
          depth_ -= closed.counts;
          braces_.pop_back();
          end_block(t_[i].line);
          // union { ... } name; inside a structure: a member of it.
          if (!closed.name.empty() && !braces_.empty() && !braces_.back().name.empty() && i + 2 < t_.size() &&
              is_name(t_[i + 1]) && (t_[i + 2].text == ";" || t_[i + 2].text == "," || t_[i + 2].text == "[")) {
            out_->names.push_back({std::string(t_[i + 1].text), std::string(closed.tag), t_[i + 1].line});
            out_->members.push_back({std::string(t_[i + 1].text), structure(), t_[i + 1].line});
          }
          // typedef union { ... } name;: a type of the project's that no
          // tag names (mDNSv4Addr), with no meaning to follow.
          if (typedef_depth_ == depth_ && parens_.empty() && i + 2 < t_.size() && is_name(t_[i + 1]) &&
              (t_[i + 2].text == ";" || t_[i + 2].text == ","))
            out_->typedefs.push_back({std::string(t_[i + 1].text), "{", t_[i + 1].line});
        }
        if (depth_ == 0) {
          if (in_body_) fixed_family(body_start_ + 1, i);
          end_body(t_[i].line);
        }
      } else if (s == ";" && depth_ == 0 && parens_.empty()) {
        parameters_.clear();  // a prototype's
        if (typedef_depth_ == depth_) typedef_depth_ = -1;
      } else if (s == "(") {
        const bool function = depth_ == 0 && parens_.empty() && i > 0 && is_name(t_[i - 1]);
        if (function) last_function_ = {t_[i - 1].text, t_[i - 1].line};
        if (parens_.size() == most_nesting)
          ++too_deep_parens_;
        else
          parens_.push_back(function ? t_[i - 1].text : std::string_view());
      } else if (s == ")") {
        if (too_deep_parens_ > 0)
          --too_deep_parens_;
        else if (!parens_.empty())
          parens_.pop_back();
      } else if (s == ";" && parens_.empty() && typedef_depth_ == depth_) {
        typedef_depth_ = -1;
      } else if (s == "typedef" && parens_.empty()) {
        typedef_depth_ = depth_;
      } else if (may_be_type(t_[i])) {
        type_at(i);
      }
    }
    if (!t_.empty()) end_body(t_.back().line);
  }

 private:
  /// The structure whose body is being read: "struct icmp".
  std::string structure() const { return std::string(braces_.back().tag) + " " + std::string(braces_.back().name); }

  /// A body from..to that is one call, returned or not, with AF_INET as
  /// one of its arguments: the function is that call with the family
  /// fixed (gethostbyname beside gethostbyname2(name, AF_INET)).
  void fixed_family(size_t from, size_t to) {
    if (body_function_.name.empty()) return;
    if (from < to && t_[from].text == "return") ++from;
    if (to < from + 5 || !is_name(t_[from]) || t_[from + 1].text != "(" || t_[to - 1].text != ";" ||
        t_[to - 2].text != ")")
      return;
    bool ipv4 = false;
    int nesting = 0;
    for (size_t k = from + 1; k + 1 < to; ++k) {
      const std::string_view s = t_[k].text;
      if (t_[k].what == kind::conditional || s == ";" || s == "{" || s == "}") return;
      if (s == "(") ++nesting;
      if (s == ")" && --nesting == 0 && k != to - 2) return;  // the call ends where the body does
      if (nesting == 1 && one_of(s, ipv4_families) && (t_[k - 1].text == "(" || t_[k - 1].text == ",") &&
          (t_[k + 1].text == ")" || t_[k + 1].text == ","))
        ipv4 = true;
    }
    if (ipv4)
      out_->fixed_family.push_back({std::string(body_function_.name), std::string(t_[from].text), body_function_.line});
  }

  /// A name declared in a block means what it is declared as up to the
  /// block's end (the struct sockaddr_in *addr of a case AF_INET: block
  /// beside the struct sockaddr_in6 *addr of the next); the deepest are
  /// the last declared, so each is looked at once.
  void end_block(long line) {
    for (; !open_.empty() && open_.back().second > depth_; open_.pop_back()) body_[open_.back().first].end = line;
  }

  /// The body's names mean what they are declared as up to their block's
  /// end, its parameters up to the body's.
  void end_body(long line) {
    if (in_body_)
      for (local_declaration& local : body_)
        out_->locals.push_back(
            {std::move(local.name), std::move(local.type), local.line, local.end ? local.end : line});
    body_.clear();
    open_.clear();
    in_body_ = false;
  }

  /// Each branch of a conditional starts with the nesting its #if had, so
  /// that two branches that both open a brace count once; after #endif the
  /// nesting is the first branch's.
  void conditional(std::string_view word) {
    // Conditionals nested deeper are read as if they were not there.
    if (word.starts_with("if")) {
      if (saved_.size() == most_nesting)
        ++unsaved_;
      else
        saved_.push_back({braces_, parens_, depth_, false, {}, {}, 0});
      return;
    }
    if (unsaved_ > 0) {
      if (word == "endif") --unsaved_;
      return;
    }
    if (saved_.empty()) return;
    nesting& at_if = saved_.back();
    if (!at_if.first_kept) {
      at_if.first_braces = braces_;
      at_if.first_parens = parens_;
      at_if.first_depth = depth_;
      at_if.first_kept = true;
    }
    if (word == "endif") {
      braces_ = at_if.first_braces, parens_ = at_if.first_parens, depth_ = at_if.first_depth;
      saved_.pop_back();
    } else {
      braces_ = at_if.braces, parens_ = at_if.parens, depth_ = at_if.depth;
    }
  }

  /// A type may start at i: record what it declares.
  void type_at(size_t i) {
    if (i > 0 && (one_of(t_[i - 1].text, tags) || t_[i - 1].text == "." || t_[i - 1].text == "->")) return;
    std::string type(t_[i].text);
    size_t j = i + 1;
    if (one_of(t_[i].text, tags)) {
      if (j >= t_.size() || t_[j].what != kind::identifier) return;
      type += " " + std::string(t_[j++].text);
    }
    // A parameter's type, even with no name: int f(in_addr_t);
    size_t before = i;
    while (before > 0 && (t_[before - 1].text == "const" || t_[before - 1].text == "volatile")) --before;
    const bool parameter = parens_.size() == 1 && !parens_.back().empty() && before > 0 &&
                           (t_[before - 1].text == "(" || t_[before - 1].text == ",");
    if (parameter) out_->takes.push_back({std::string(parens_.back()), type, t_[i].line});
    for (;;) {
      while (j < t_.size() && one_of(t_[j].text, qualifiers)) ++j;
      if (j + 1 >= t_.size() || !is_name(t_[j])) return;
      const token& name = t_[j];
      const std::string_view after = t_[j + 1].text;
      if (after == "(") {
        if (depth_ == 0 && parens_.empty())
          out_->returns.push_back({std::string(name.text), type, name.line, parameters_at(j + 2)});
        return;
      }
      if (!one_of(after, declaration_ends)) return;
      auto& list = typedef_depth_ == depth_ && parens_.empty() ? out_->typedefs : out_->names;
      list.push_back({std::string(name.text), type, name.line});
      if (parens_.empty() && !braces_.empty() && !braces_.back().name.empty())
        out_->members.push_back({std::string(name.text), structure(), name.line});
      if (parameter)
        parameters_.push_back({std::string(name.text), type, name.line, 0});
      else if (in_body_ && depth_ > 0) {
        open_.emplace_back(body_.size(), depth_);
        body_.push_back({std::string(name.text), type, name.line, 0});
      }
      // More names of the same type follow a comma outside parentheses.
      if (!parens_.empty() || after == ";" || after == ")" || after == ":") return;
      j = next_declarator(j + 1);
      if (j == 0) return;
    }
  }

  /// The parameters of a list whose first token is at j, to its ')'.
  size_t parameters_at(size_t j) const {
    size_t count = 1;
    for (int nesting = 0; j < t_.size(); ++j) {
      const std::string_view s = t_[j].text;
      if (s == "(" || s == "[" || s == "{")
        ++nesting;
      else if ((s == ")" || s == "]" || s == "}") && --nesting < 0)
        break;
      else if (nesting == 0 && s == ",")
        ++count;
    }
    return count;
  }

  /// After the name's array bounds and initializer, the index past the
  /// comma that starts the next name; 0 when the declaration ends.
  size_t next_declarator(size_t j) const {
    int nesting = 0;
    for (; j < t_.size(); ++j) {
      const std::string_view s = t_[j].text;
      if (s == "(" || s == "[" || s == "{")
        ++nesting;
      else if (s == ")" || s == "]" || s == "}") {
        if (--nesting < 0) return 0;
      } else if (nesting == 0 && s == ";") {
        return 0;
      } else if (nesting == 0 && s == ",") {
        return j + 1;
      }
    }
    return 0;
  }

  const std::vector<token>& t_;
  declarations* out_;
  struct brace {
    bool counts;                 // as a scope
    std::string_view tag, name;  // of the structure it is in, if any
  };
  std::vector<brace> braces_;
  std::vector<std::string_view> parens_;  // for each open parenthesis, the function it declares, if any
  int depth_ = 0;                         // of the braces that count
  int typedef_depth_ = -1;                // where a typedef runs to its ';'
  struct nesting {
    std::vector<brace> braces;
    std::vector<std::string_view> parens;
    int depth;
    bool first_kept = false;  // the first branch's, once it has ended
    std::vector<brace> first_braces;
    std::vector<std::string_view> first_parens;
    int first_depth = 0;
  };
  std::vector<nesting> saved_;                               // at each open #if
  size_t too_deep_ = 0, too_deep_parens_ = 0, unsaved_ = 0;  // open beyond most_nesting
  std::vector<local_declaration> parameters_;                // of the last parameter list at file scope
  std::vector<local_declaration> body_;                      // the names of the function body being read
  std::vector<std::pair<size_t, int>> open_;                 // of body_, those whose block is open, with its depth
  bool in_body_ = false;
  struct function_name {
    std::string_view name;
    long line = 0;
  };
  function_name last_function_, body_function_;  // whose parameters were read last; whose body is read
  size_t body_start_ = 0;                        // the body's '{'
};
}  // namespace

bool keyword_type(std::string_view type) { return one_of(type, type_keywords); }

declarations read_declarations(std::string_view text) {
  declarations found;
  std::vector<token> tokens;
  tokens.reserve(text.size() / 8);
  tokenizer(text, &found.uses).run(&tokens, &found.macros);
  reader(tokens, &found).run();
  return found;
}
