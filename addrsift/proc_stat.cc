/*
 * Reads the start of a process's stat line and drops its leading fields.
 */
#include "proc_stat.h"

#include <cstdio>
#include <cstring>

std::string proc_stat_after_name(pid_t pid) {
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* in = fopen(path, "re");
  if (!in) return {};
  const size_t n = fread(text, 1, sizeof text - 1, in);
  fclose(in);
  text[n] = '\0';
  // "7 (a) b) S 1" leaves " S 1", with its leading blank.
  const char* name_end = strrchr(text, ')');
  return name_end ? std::string(name_end + 1) : std::string();
}
