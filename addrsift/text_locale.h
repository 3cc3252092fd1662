#pragma once
// The locale the pipeline's commands run in is the one the environment
// names (sed, grep and file all call setlocale(LC_ALL, "")). The built-in
// stages follow it without touching the program's own global locale.
#include <locale.h>

#include <cstddef>
#include <string_view>

enum class text_encoding {
  bytes,       // C, POSIX: every byte is a character
  utf8,        // a UTF-8 locale: a byte outside a valid sequence is no character
  unsupported  // any other encoding: the built-in stages cannot promise the commands' answer
};

/// The encoding of the environment's LC_CTYPE, as a command started now would see it.
text_encoding environment_encoding();

/// Makes the environment's locale the calling thread's for its lifetime.
class locale_scope {
 public:
  locale_scope();
  ~locale_scope();
  locale_scope(const locale_scope&) = delete;
  locale_scope& operator=(const locale_scope&) = delete;

 private:
  locale_t own_ = nullptr;
  locale_t previous_ = nullptr;
};

/// Length of the valid UTF-8 character at s[i], as glibc's mbrtowc decides
/// it; 0 when the byte there starts no valid character.
size_t utf8_char_length(std::string_view s, size_t i);

/// True when s holds a byte that is no part of a valid UTF-8 character.
bool has_encoding_error(std::string_view s);
