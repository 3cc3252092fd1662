#pragma once
// How a step ends the run: it composes its message where the fact is known
// and throws it; main alone prints the message and turns the status into the
// program's exit status. A message of the form of printf is built with
// message().
#include <cstdio>
#include <cstring>
#include <string>

struct run_end {
  int status;
  std::string message;  // printed by main to standard error, as it is
};

/// printf-style text, for a run_end message.
template <typename... Args>
std::string message(const char* format, Args... args) {
  const int size = snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

/// Ends the run when a write, flush or close of one of its files failed.
[[noreturn]] inline void cannot_write(const std::string& path, int error) {
  throw run_end{2, message("\nCannot write %s: %s.  Terminating...\n", path.c_str(), strerror(error))};
}
