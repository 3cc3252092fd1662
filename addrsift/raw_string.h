#pragma once
// C++'s raw string literals, R"delim(...)delim", which GCC's preprocessor
// reads whole, over as many lines as they run, in C as well.
#include <array>
#include <string>
#include <string_view>

// The prefixes that make the string after them raw.
inline constexpr std::array<std::string_view, 5> raw_prefixes = {"R", "LR", "uR", "UR", "u8R"};
// A raw string's delimiter is at most this long.
inline constexpr size_t raw_delimiter_max = 16;

/// Where the delimiter of the raw string whose opening quote is at q
/// ends: at its '(', or at the character that ends it too soon.
inline size_t raw_delimiter_end(std::string_view t, size_t q) {
  size_t p = q + 1;
  while (p < t.size() && p - (q + 1) < raw_delimiter_max && t[p] != '(' &&
         std::string_view(" )\\\t\v\f\r\n").find(t[p]) == std::string_view::npos)
    ++p;
  return p;
}

/// Past the raw string whose opening quote is at q; npos when it never
/// closes. A delimiter that is too long or holds a character it may not
/// makes the literal run to the next quote.
inline size_t raw_string_end(std::string_view t, size_t q) {
  const size_t p = raw_delimiter_end(t, q);
  if (p < t.size() && t[p] == '(') {
    const std::string closing = ")" + std::string(t.substr(q + 1, p - (q + 1))) + "\"";
    const size_t end = t.find(closing, p + 1);
    return end == std::string_view::npos ? end : end + closing.size();
  }
  const size_t end = t.find('"', p);
  return end == std::string_view::npos ? end : end + 1;
}
