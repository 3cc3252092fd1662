/*
 * Tells which encoding the environment's locale uses, lends that locale to one thread, and checks
 * bytes against UTF-8. The UTF-8 functions do their own decoding, so their answer does not depend
 * on the locale in force.
 */
#include "text_locale.h"

#include <langinfo.h>

#include <cstring>
#include <cwchar>

text_encoding environment_encoding() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", nullptr);
  // An unknown locale name leaves the commands in the C locale.
  if (!loc) return text_encoding::bytes;
  // The name belongs to loc, so it is compared before loc is freed.
  const char* codeset = nl_langinfo_l(CODESET, loc);
  text_encoding e = text_encoding::unsupported;
  if (strcmp(codeset, "ANSI_X3.4-1968") == 0)
    e = text_encoding::bytes;
  else if (strcmp(codeset, "UTF-8") == 0)
    e = text_encoding::utf8;
  freelocale(loc);
  return e;
}

locale_scope::locale_scope() {
  own_ = newlocale(LC_ALL_MASK, "", nullptr);
  if (!own_) own_ = newlocale(LC_ALL_MASK, "C", nullptr);
  if (own_) previous_ = uselocale(own_);
}

locale_scope::~locale_scope() {
  if (!own_) return;
  // The thread must leave own_ before it is freed.
  uselocale(previous_);
  freelocale(own_);
}

size_t utf8_char_length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  char32_t min;
  char32_t cp;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2, min = 0x80, cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3, min = 0x800, cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  // The minimum rejects overlong forms: E0 9F BF decodes to 0x7FF, below 0x800. Surrogates such as
  // ED A0 80 (0xD800) fail too.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

bool has_encoding_error(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_char_length(s, i);
    if (n == 0) return true;
    i += n;
  }
  return false;
}
