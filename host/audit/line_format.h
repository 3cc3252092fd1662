#pragma once
// printf-style formatting for report lines on any stack: no heap, no lock,
// a few hundred bytes of stack whatever the line's length. It knows the
// integer, character, string and pointer conversions with their flags,
// widths, precisions and length modifiers; what it does not know (floating
// point, numbered arguments, which only a message catalogue could bring) is
// left to the C library.
#include <stdarg.h>
#include <stddef.h>

/// Formats into out, at most room - 1 characters and an end; the length the
/// whole text has, or -1 when the format has a conversion it does not know
/// (ap itself is left as it was).
int format_line(char* out, size_t room, const char* format, va_list ap);

/// The same with the arguments given here.
int format_text(char* out, size_t room, const char* format, ...) __attribute__((format(printf, 3, 4)));
