#include "file_type.h"

#include <unistd.h>

#include <cstdlib>

#include "text_locale.h"

namespace {
/// The flags file uses when given no options: symbolic links are not
/// followed unless POSIXLY_CORRECT is set.
int default_flags() { return getenv("POSIXLY_CORRECT") ? MAGIC_SYMLINK : MAGIC_NONE; }
}  // namespace

file_typer::~file_typer() {
  if (cookie_) magic_close(cookie_);
}

bool file_typer::open(std::string* err) {
  if (cookie_) return true;
  cookie_ = magic_open(default_flags());
  if (!cookie_) {
    *err = "cannot start libmagic";
    return false;
  }
  // NULL: the MAGIC environment variable or the default database, as file reads.
  if (magic_load(cookie_, nullptr) != 0) {
    const char* why = magic_error(cookie_);
    *err = why ? why : "cannot load the magic database";
    magic_close(cookie_);
    cookie_ = nullptr;
    return false;
  }
  return true;
}

bool file_typer::describe(int fd, std::string* description, std::string* err) {
  if (!open(err)) return false;
  // The escapes of unprintable bytes follow the locale, as in file.
  locale_scope locale;
  // libmagic reads from the offset it finds, and puts it back.
  lseek(fd, 0, SEEK_SET);
  const char* text = magic_descriptor(cookie_, fd);
  if (!text) {
    const char* why = magic_error(cookie_);
    *err = why ? why : "no description";
    return false;
  }
  description->assign(text);
  return true;
}
