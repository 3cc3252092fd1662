/*
 * Formats text printf-style into a caller's buffer, character by character through a sink that
 * drops what does not fit but still counts it. format_line copies plain characters and hands over
 * to convert after each '%', which reads flags, width, precision and length modifier in that
 * order, then takes the argument and pads it. The state lives on the stack of the call, so one
 * call may interrupt another. An unknown conversion stops the walk and makes the result -1, with
 * the text before it left in the buffer.
 */
#include "line_format.h"

#include <stdint.h>
#include <string.h>
#include <sys/types.h>

namespace {
/// Text appended within room; counts what did not fit too.
struct sink {
  char* out;
  size_t room;
  size_t length = 0;

  void put(char c) {
    // Keeps the last byte for the end: with room 4, "abcdef" stores "abc" while length reaches 6,
    // which tells the caller that the text was cut.
    if (length + 1 < room) out[length] = c;
    ++length;
  }
  void put(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) put(text[i]);
  }
  void pad(char c, int n) {
    for (; n > 0; --n) put(c);
  }
  void finish() {
    if (room) out[length < room ? length : room - 1] = '\0';
  }
};

struct conversion {
  bool left = false, zero = false, plus = false, space = false, alternate = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%.0s" prints nothing, "%s" the whole
  // text.
  int precision = -1;
};

enum class size_class { normal, hh, h, l, ll, z, j, t };

/// Digits of value in base, lower or upper case, right to left in buffer; their count.
int digits(uintmax_t value, unsigned base, bool upper, char (&buffer)[24]) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int n = 0;
  // The body runs once even for 0, which so gets its one digit. The longest result, 64 bits in
  // octal, takes 22 of the 24 bytes.
  do {
    buffer[sizeof buffer - 1 - n++] = set[value % base];
    value /= base;
  } while (value);
  return n;
}

void put_number(sink& s, const conversion& f, uintmax_t magnitude, bool negative, unsigned base, bool upper,
                const char* prefix) {
  char buffer[24];
  int n = digits(magnitude, base, upper, buffer);
  // An explicit precision of 0 prints no digit for the value 0, as in C.
  if (f.precision == 0 && magnitude == 0) n = 0;
  const char* text = buffer + sizeof buffer - n;
  char sign = negative ? '-' : f.plus ? '+' : f.space ? ' ' : '\0';
  int zeros = f.precision > n ? f.precision - n : 0;
  // "%#o" shows a leading 0, once.
  if (base == 8 && f.alternate && zeros == 0 && (n == 0 || text[0] != '0')) zeros = 1;
  const int prefix_length = static_cast<int>(strlen(prefix));
  const int body = (sign ? 1 : 0) + prefix_length + zeros + n;
  int fill = f.width > body ? f.width - body : 0;
  // Zero padding goes between sign or prefix and digits, so the fill becomes zeros: "%06d" of -42
  // has body 3 and fill 3, giving "-00042". A '-' flag or a precision turns it off.
  if (f.zero && !f.left && f.precision < 0) {
    zeros += fill;
    fill = 0;
  }
  if (!f.left) s.pad(' ', fill);
  if (sign) s.put(sign);
  s.put(prefix, static_cast<size_t>(prefix_length));
  s.pad('0', zeros);
  s.put(text, static_cast<size_t>(n));
  if (f.left) s.pad(' ', fill);
}

intmax_t signed_argument(va_list& ap, size_class size) {
  switch (size) {
    // Variadic calls pass small integers as int, so they are read as int and then narrowed: "%hhd"
    // of 300 prints 44.
    case size_class::hh: return static_cast<signed char>(va_arg(ap, int));
    case size_class::h: return static_cast<short>(va_arg(ap, int));
    case size_class::l: return va_arg(ap, long);
    case size_class::ll: return va_arg(ap, long long);
    case size_class::z: return va_arg(ap, ssize_t);
    case size_class::j: return va_arg(ap, intmax_t);
    case size_class::t: return va_arg(ap, ptrdiff_t);
    default: return va_arg(ap, int);
  }
}

uintmax_t unsigned_argument(va_list& ap, size_class size) {
  switch (size) {
    case size_class::hh: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case size_class::h: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case size_class::l: return va_arg(ap, unsigned long);
    case size_class::ll: return va_arg(ap, unsigned long long);
    case size_class::z: return va_arg(ap, size_t);
    case size_class::j: return va_arg(ap, uintmax_t);
    case size_class::t: return static_cast<uintmax_t>(va_arg(ap, ptrdiff_t));
    default: return va_arg(ap, unsigned);
  }
}

void put_string(sink& s, const conversion& f, const char* text) {
  if (!text) text = "(null)";
  // With a precision the text may lack an end, so no byte past that many is read.
  const size_t n = f.precision >= 0 ? strnlen(text, static_cast<size_t>(f.precision)) : strlen(text);
  const int fill = f.width > static_cast<int>(n) ? f.width - static_cast<int>(n) : 0;
  if (!f.left) s.pad(' ', fill);
  s.put(text, n);
  if (f.left) s.pad(' ', fill);
}

/// A number written in the format, or taken from the arguments with '*'.
int count_of(const char*& p, va_list& ap) {
  if (*p == '*') {
    ++p;
    return va_arg(ap, int);
  }
  int n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
  return n;
}

/// One conversion after its '%'; false when it is not known.
bool convert(sink& s, const char*& p, va_list& ap) {
  conversion f;
  for (;; ++p) {
    if (*p == '-') f.left = true;
    else if (*p == '0') f.zero = true;
    else if (*p == '+') f.plus = true;
    else if (*p == ' ') f.space = true;
    else if (*p == '#') f.alternate = true;
    else break;
  }
  // The flag loop has already taken leading zeros, so "%08x" arrives here with zero set and width
  // 8.
  f.width = count_of(p, ap);
  // A negative width from '*' means left-aligned, as in C.
  if (f.width < 0) {
    f.left = true;
    f.width = -f.width;
  }
  if (*p == '.') {
    ++p;
    f.precision = count_of(p, ap);
    if (f.precision < 0) f.precision = -1;
  }
  // In "%1$s" the 1 was read as a width; only the '$' shows that it numbers an argument.
  if (*p == '$') return false;
  size_class size = size_class::normal;
  if (p[0] == 'h' && p[1] == 'h') size = size_class::hh, p += 2;
  else if (p[0] == 'l' && p[1] == 'l') size = size_class::ll, p += 2;
  else if (*p == 'h') size = size_class::h, ++p;
  else if (*p == 'l') size = size_class::l, ++p;
  else if (*p == 'q') size = size_class::ll, ++p;
  else if (*p == 'z') size = size_class::z, ++p;
  else if (*p == 'j') size = size_class::j, ++p;
  else if (*p == 't') size = size_class::t, ++p;
  const char c = *p++;
  switch (c) {
    case 'd':
    case 'i': {
      const intmax_t v = signed_argument(ap, size);
      // Negating after the cast to unsigned keeps the most negative value defined, where -v would
      // overflow.
      put_number(s, f, v < 0 ? -static_cast<uintmax_t>(v) : static_cast<uintmax_t>(v), v < 0, 10, false, "");
      return true;
    }
    case 'u': put_number(s, f, unsigned_argument(ap, size), false, 10, false, ""); return true;
    case 'o': put_number(s, f, unsigned_argument(ap, size), false, 8, false, ""); return true;
    case 'x':
    case 'X': {
      const uintmax_t v = unsigned_argument(ap, size);
      put_number(s, f, v, false, 16, c == 'X', f.alternate && v ? (c == 'X' ? "0X" : "0x") : "");
      return true;
    }
    case 'p': {
      const void* v = va_arg(ap, void*);
      if (!v) {
        // Drops the zero flag and the precision, so that "(nil)" is padded with blanks and never
        // shortened.
        put_string(s, conversion{f.left, false, false, false, false, f.width, -1}, "(nil)");
        return true;
      }
      put_number(s, f, reinterpret_cast<uintptr_t>(v), false, 16, false, "0x");
      return true;
    }
    case 'c': {
      const char text[1] = {static_cast<char>(va_arg(ap, int))};
      const int fill = f.width > 1 ? f.width - 1 : 0;
      if (!f.left) s.pad(' ', fill);
      s.put(text, 1);
      if (f.left) s.pad(' ', fill);
      return true;
    }
    case 's': put_string(s, f, va_arg(ap, const char*)); return true;
    case '%': s.put('%'); return true;
    default: return false;
  }
}
}  // namespace

int format_line(char* out, size_t room, const char* format, va_list ap) {
  sink s{out, room};
  va_list args;
  // convert advances the list through a reference, so each conversion continues where the last one
  // stopped; the copy takes these steps in place of ap.
  va_copy(args, ap);
  bool known = true;
  // known is tested before *p for a reason: a format that ends in a lone '%' leaves p past its
  // end, and convert returns false for it.
  for (const char* p = format; known && *p;) {
    if (*p != '%') {
      s.put(*p++);
      continue;
    }
    ++p;
    known = convert(s, p, args);
  }
  va_end(args);
  s.finish();
  return known ? static_cast<int>(s.length) : -1;
}

int format_text(char* out, size_t room, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = format_line(out, room, format, ap);
  va_end(ap);
  return n;
}
