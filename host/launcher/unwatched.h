#pragma once
// Programs the audit interface never sees into: the launcher says so once,
// before it runs them all the same.
#include <string>

/// Writes why the calls of command will not be watched, if they will not.
void say_if_unwatched(const char* command);

/// The file execvp would run for command, or empty.
std::string find_program(const char* command);
