#pragma once
// The character classes the preprocessor reads source text by, spelt out so
// that no locale changes them.

/// What the preprocessor skips as blank within a line.
constexpr bool blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Within a line the preprocessor also skips a NUL byte, as a blank.
constexpr bool blank_or_nul(char c) { return blank(c) || c == '\0'; }

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// A character of an identifier as GCC reads one: a letter, a digit, '_',
/// '$', or any byte of a multibyte character.
constexpr bool identifier_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || digit(c) || u == '_' || u == '$' || u >= 0x80;
}
