#pragma once
// Reading and writing a file's whole contents through a descriptor: short
// reads and writes are gone on with, an interrupted call is tried again.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

/// Writes all of text; false with errno set (ENOSPC when a write took
/// nothing) when it could not.
bool write_all(int fd, std::string_view text);

/// Appends what is left to read, up to limit bytes more, to text; false
/// with errno set on a read error.
bool read_all(int fd, std::string* text, size_t limit = static_cast<size_t>(-1));

/// Reads a whole file (following links: it is the user's own file).
bool read_whole_file(const std::string& path, std::string& text);

/// Writes the whole text to a file created or truncated at path, through
/// no link in its last component; false with errno set.
bool write_whole_file(const std::string& path, std::string_view text, mode_t mode = 0666);

/// How replace_in_one_step went.
enum class replaced { yes, not_opened, not_written };

/// Puts text in place of path in one step, through replacement (created
/// anew, through no link; one left over is removed first), so that a stop
/// leaves the old or the new text and never a part. Async-signal-safe:
/// a signal handler may call it. errno is set when it did not.
replaced replace_in_one_step(const char* path, const char* replacement, std::string_view text);
