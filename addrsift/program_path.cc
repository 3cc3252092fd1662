/*
 * Looks a command up in the PATH directories in order; the first match wins.
 */
#include "program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  // execvp's own search path when PATH is unset.
  const std::string dirs = path ? path : "/bin:/usr/bin";
  // The <= lets an empty last entry count: "/bin:" tries /bin, then the current directory.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    // Directories can pass X_OK too, hence S_ISREG.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}
