#pragma once
// Shared fixtures of the built-in engine's tests: each stage is compared
// with the command it replaces, run on the same input in the same locale.
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"

/// Sets LC_ALL for this process, and so for the commands it starts, for
/// the lifetime of the object.
class scoped_lc_all {
 public:
  explicit scoped_lc_all(const char* value) {
    if (const char* old = getenv("LC_ALL")) old_ = old, had_ = true;
    setenv("LC_ALL", value, 1);
  }
  ~scoped_lc_all() {
    if (had_)
      setenv("LC_ALL", old_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  scoped_lc_all(const scoped_lc_all&) = delete;
  scoped_lc_all& operator=(const scoped_lc_all&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

/// The locales the commands are compared in: every byte a character, and UTF-8.
inline const std::vector<const char*> compared_locales = {"C", "C.UTF-8"};

/// Quotes text for /bin/sh.
inline std::string sh_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// A sample of the system's headers: every step-th file of a sorted walk.
std::vector<std::string> header_sample(size_t step);
