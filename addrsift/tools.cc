#include "tools.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

#include "paths.h"

// A test build points these at nothing to reach the missing-tool path.
#ifndef ADDRSIFT_SED
#define ADDRSIFT_SED "/usr/bin/sed"
#endif
#ifndef ADDRSIFT_SYSTEM_CPP
#define ADDRSIFT_SYSTEM_CPP "/usr/ccs/lib/cpp"
#endif
#ifndef ADDRSIFT_OWN_CPP
#define ADDRSIFT_OWN_CPP "addrsift-cpp"
#endif

namespace tools {
const char* const sed = ADDRSIFT_SED;
const char* const find = "/usr/bin/find";
const char* const egrep = "/usr/bin/egrep";
const char* const diff = "/bin/diff";
const char* const cp = "/bin/cp";
const char* const rm = "/bin/rm";
const char* const mkdir = "/bin/mkdir";
const char* const file = "file";
const char* const system_cpp = ADDRSIFT_SYSTEM_CPP;
const char* const own_cpp = ADDRSIFT_OWN_CPP;
const char* const system_cc_cpp = "cpp";

namespace {
std::string own_cpp_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1) + own_cpp;
}

std::string preprocessor_path() {
  if (path_exists(system_cpp)) return system_cpp;
  std::string own = own_cpp_path();
  return !own.empty() && path_exists(own) ? own : std::string();
}

bool on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

const std::string& preprocessor() {
  // Looked up once: it is part of every file's pipeline.
  static const std::string path = preprocessor_path();
  return path;
}

bool present() { return path_exists(sed) && !preprocessor_path().empty(); }

bool preprocessor_runnable() { return preprocessor() == system_cpp || on_path(system_cc_cpp); }
}  // namespace tools
