#pragma once
#include <sys/types.h>

#include <string>

/// The fields of /proc/PID/stat that follow the process's name, from its
/// state (the third field) on; empty when they cannot be read. The name
/// may hold anything, blanks and parentheses too, but ends at the last ')'.
std::string proc_stat_after_name(pid_t pid);
