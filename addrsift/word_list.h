#pragma once
// The patterns that only list words: "one of these names, as a whole word"
// and "one of these names, as a member after '.' or '->'". The names -S
// learns are written in these forms, and the built-in search looks such a
// list up word by word instead of handing it to glibc's matcher.
#include <string>
#include <string_view>

struct word_list_form {
  std::string_view before, after;  // around "NAME|NAME|..."
  bool member;
};
inline constexpr word_list_form whole_word_list{"(^|[^A-Za-z0-9_])(", ")([^A-Za-z0-9_]|$)", false};
inline constexpr word_list_form member_word_list{"(\\.|->)[ \t]*(", ")([^A-Za-z0-9_]|$)", true};
inline constexpr word_list_form word_list_forms[] = {whole_word_list, member_word_list};

/// A byte of a word as [A-Za-z0-9_] takes it, in every locale.
constexpr bool word_list_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Looks at each word of a line as the forms read it: found(word, member)
/// is told whether the word stands right after "." or "->" and blanks. It
/// stops at the first word found answers true for; false when none did.
template <typename Found>
bool find_listed_word(std::string_view line, Found found) {
  for (size_t i = 0; i < line.size();) {
    if (!word_list_char(line[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && word_list_char(line[j])) ++j;
    size_t k = i;
    while (k > 0 && (line[k - 1] == ' ' || line[k - 1] == '\t')) --k;
    const bool member = (k >= 1 && line[k - 1] == '.') || (k >= 2 && line[k - 2] == '-' && line[k - 1] == '>');
    if (found(line.substr(i, j - i), member)) return true;
    i = j;
  }
  return false;
}

/// The pattern of names ("a|b|c") in a form.
inline std::string word_list_pattern(const word_list_form& form, std::string_view names) {
  return std::string(form.before) + std::string(names) + std::string(form.after);
}
