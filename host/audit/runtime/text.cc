// The C library's formatting, message and error-text functions that the
// probe code and callecho call, answered by the host's own formatter.
#include <errno.h>
#include <libintl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "line_format.h"
#include "text.h"

namespace {
const char* (*error_description)(int);
__thread char unknown_error[32] __attribute__((tls_model("initial-exec")));
}  // namespace

void use_error_descriptions(uintptr_t strerrordesc_np) {
  error_description = reinterpret_cast<const char* (*)(int)>(strerrordesc_np);
}

extern "C" {
int vsnprintf(char* out, size_t room, const char* format, va_list ap) noexcept {
  const int n = format_line(out, room, format, ap);
  if (n < 0) errno = EINVAL;
  return n;
}

int snprintf(char* out, size_t room, const char* format, ...) noexcept {
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(out, room, format, ap);
  va_end(ap);
  return n;
}

// The audit namespace never had a locale of its own, so a lookup always
// gave the message as written; it still does, without the catalogue code.
char* gettext(const char* message) noexcept { return const_cast<char*>(message); }

// The C library's text for an error number, in English whatever the
// program's locale, as the audit namespace's own copy gave it.
char* strerror(int error) noexcept {
  if (error_description)
    if (const char* text = error_description(error)) return const_cast<char*>(text);
  format_text(unknown_error, sizeof unknown_error, "Unknown error %d", error);
  return unknown_error;
}
}
