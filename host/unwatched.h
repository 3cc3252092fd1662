#pragma once
// Programs the audit interface never sees into: the launcher says so once,
// before it runs them all the same.

/// Writes why the calls of command will not be watched, if they will not.
void say_if_unwatched(const char* command);
