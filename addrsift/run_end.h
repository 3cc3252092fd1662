#pragma once
// How a step ends the run early: it composes the message where the fact is
// known, stores it with the status and returns false; each caller passes
// the false on, and main alone prints the message and exits with the status.
// Ends that are no failure (a typed no, -h) travel the same way, with
// status 0.
#include <cstdio>
#include <cstring>
#include <string>

struct run_end {
  int status = 0;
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

/// Records how the run ends; returns false, for `return end_run(end, ...)`.
inline bool end_run(run_end* end, int status, std::string text) {
  end->status = status;
  end->message = std::move(text);
  return false;
}

/// A write, flush or close of one of the run's files failed.
inline bool cannot_write(run_end* end, const std::string& path, int error) {
  return end_run(end, 2, message("\nCannot write %s: %s.  Terminating...\n", path.c_str(), strerror(error)));
}

/// A directory or file of the base cannot be made or used.
inline bool cannot_access(run_end* end, const std::string& path) {
  return end_run(end, 2, message("\nCannot access \"%s\". Terminating...\n", path.c_str()));
}
