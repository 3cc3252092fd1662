#pragma once
// The searches of a scan in process, with GNU grep -E's meaning: a pattern
// file holds one extended regular expression per line, a line of text is
// selected when any of them matches it, in the environment's locale.
//
// The matcher is glibc's regex with grep's syntax bits. Where it might
// answer otherwise than grep, or where grep would say something on its
// standard error, the set is marked for the command instead: a different
// answer is never given.
#include <regex.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text_locale.h"

class egrep_patterns {
 public:
  /// Compiles the text of a pattern file. When the built-in matcher cannot
  /// promise grep's meaning, usable() is false and why() says why.
  egrep_patterns(std::string_view pattern_file_text, text_encoding encoding);
  ~egrep_patterns();
  egrep_patterns(const egrep_patterns&) = delete;
  egrep_patterns& operator=(const egrep_patterns&) = delete;

  bool usable() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  /// True when the line (without its newline) matches a pattern. The
  /// caller holds a locale_scope and has checked the text (see searchable).
  bool matches(std::string_view line) const;
  /// True when grep would treat text as these patterns are matched here:
  /// no NUL byte (grep would call it binary), no encoding error in a UTF-8
  /// locale.
  bool searchable(std::string_view text) const;

  /// egrep -n -f PATTERNS on text: the bytes it writes into out. False when
  /// the command must run instead (the patterns or the text).
  bool search(std::string_view text, std::string* out) const;
  /// The numbers of the lines of text that match (egrep -n's numbers);
  /// false when the command must run instead.
  bool matching_lines(std::string_view text, std::vector<long>* numbers) const;

 private:
  /// Takes a pattern that only says "one of these words", as a whole word
  /// or as a member after "." or "->", into a set that a line's words are
  /// looked up in: one such pattern of hundreds of names would cost glibc's
  /// matcher far more.
  bool take_word_set(std::string_view pattern);
  bool word_sets_match(std::string_view line) const;

  struct compiled;
  std::vector<std::unique_ptr<compiled>> regexes_;
  std::set<std::string, std::less<>> whole_words_, member_words_;
  text_encoding encoding_;
  bool match_all_ = false;  // an empty pattern line
  std::string why_;
};

/// Why grep's meaning of one pattern is not promised here; empty when it is.
std::string egrep_fallback_reason(std::string_view pattern, text_encoding encoding);
