#pragma once
// Opening the files of a results base without being led elsewhere by a
// symbolic link that someone planted there.
#include <sys/types.h>
#include <cstdio>
#include <string>

/// open() that never follows a link in the last component; close-on-exec.
int open_no_follow(const std::string& path, int flags, mode_t mode = 0666);

/// fopen() with the same guarantee; how is "r", "w" or "a".
FILE* fopen_no_follow(const std::string& path, const char* how);

/// Empty when path is a real directory of the user running the scan that
/// nobody else may write to; otherwise what is wrong with it ("is a
/// symbolic link", ...).
std::string unsafe_directory_reason(const std::string& path);
