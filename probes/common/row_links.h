#pragma once
// Which prohibited rows are symbolic links on this machine (/sbin on a
// merged /usr): such a row is matched against a path as it is written,
// never against where it leads. The launcher works this out once per run
// and hands the list to every process; probes loaded by another host work
// it out themselves, a row at a time.
#include <string.h>
#include <sys/stat.h>

namespace probes {
/// Whether prefix, or a directory on the way to it, is a symbolic link.
inline bool row_passes_through_link(const char* prefix) {
  char part[512];  // rows are short; of a longer one only its end is looked at
  const size_t length = strnlen(prefix, sizeof part);
  struct stat st;
  if (length == sizeof part) return lstat(prefix, &st) == 0 && S_ISLNK(st.st_mode);
  memcpy(part, prefix, length + 1);
  for (size_t end = 1; end <= length; ++end) {
    if (end < length && part[end] != '/') continue;
    const char kept = part[end];
    part[end] = '\0';
    const bool found = lstat(part, &st) == 0;
    part[end] = kept;
    // Nothing further on exists where a directory is missing.
    if (!found) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

/// Whether prefix is one of the ':'-separated rows of list.
inline bool row_listed(const char* list, const char* prefix, size_t length) {
  for (const char* at = list; *at;) {
    const char* end = strchr(at, ':');
    const size_t n = end ? static_cast<size_t>(end - at) : strlen(at);
    if (n == length && strncmp(at, prefix, n) == 0) return true;
    if (!end) break;
    at = end + 1;
  }
  return false;
}
}  // namespace probes
