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

/// The pattern of names ("a|b|c") in a form.
inline std::string word_list_pattern(const word_list_form& form, std::string_view names) {
  return std::string(form.before) + std::string(names) + std::string(form.after);
}
