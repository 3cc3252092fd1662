#pragma once
#include <sys/stat.h>
#include <string>

/// True when anything, of any kind, is found at path.
inline bool path_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
