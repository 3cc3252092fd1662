#pragma once
// How the launcher tells every process of a run where lines go: the file
// that a descriptor must still be for the host to write into it, written as
// "DEV:INO".
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

struct output_identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;

  bool valid() const { return known; }
  bool operator==(const output_identity& other) const {
    return known && other.known && dev == other.dev && ino == other.ino;
  }
};

/// What fd is open on now; not valid when it is closed.
inline output_identity output_identity_of(int fd) {
  struct stat st;
  output_identity id;
  if (fstat(fd, &st) == 0) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.known = true;
  }
  return id;
}

/// An unsigned decimal number at text, which is moved past it; false when
/// there is none or it does not fit.
inline bool parse_decimal(const char*& text, unsigned long long& value) {
  if (*text < '0' || *text > '9') return false;
  value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const unsigned digit = static_cast<unsigned>(*text - '0');
    if (value > (~0ULL - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

/// "DEV:INO" and nothing more.
inline bool parse_output_identity(const char* text, output_identity& id) {
  unsigned long long dev, ino;
  if (!parse_decimal(text, dev) || *text++ != ':' || !parse_decimal(text, ino) || *text != '\0') return false;
  id.dev = static_cast<dev_t>(dev);
  id.ino = static_cast<ino_t>(ino);
  id.known = true;
  return true;
}

/// "DEV:INO" of fd into text; empty when fd is closed.
inline void format_output_identity(int fd, char* text, size_t size) {
  const output_identity id = output_identity_of(fd);
  if (!id.valid()) {
    text[0] = '\0';
    return;
  }
  snprintf(text, size, "%llu:%llu", static_cast<unsigned long long>(id.dev), static_cast<unsigned long long>(id.ino));
}
