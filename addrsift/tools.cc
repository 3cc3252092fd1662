#include "tools.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include "paths.h"
#include "program_path.h"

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

namespace {
/// The directory of the running executable, with its '/'; empty when unknown.
std::string own_directory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string preprocessor_path() {
  if (path_exists(system_cpp)) return system_cpp;
  std::string own = own_cpp_path();
  return !own.empty() && path_exists(own) ? own : std::string();
}
}  // namespace

const std::string& preprocessor() {
  // Looked up once: it is part of every file's pipeline.
  static const std::string path = preprocessor_path();
  return path;
}

std::string own_cpp_path() {
  const std::string dir = own_directory();
  return dir.empty() ? dir : dir + own_cpp;
}

std::string recommended_patterns() {
  const std::string dir = own_directory();
  return dir.empty() ? dir : dir + "../share/portkit/patterns/sharp";
}

bool present() { return path_exists(sed) && !preprocessor_path().empty(); }

bool preprocessor_runnable() { return preprocessor() == system_cpp || !program_path(system_cc_cpp).empty(); }
}  // namespace tools
