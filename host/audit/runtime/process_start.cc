/*
 * Finds the object that defines __libc_stack_end, then steps over the arguments on the initial
 * stack to reach the environment and the auxiliary vector. The lookups read both in place through
 * two shared pointers; before find_process_start succeeds, getenv gives null, getauxval 0 and the
 * page size falls back to 4096.
 */
#include "process_start.h"

#include <elf.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "libc_symbols.h"

namespace {
char** environment;
const ElfW(auxv_t) * auxiliary;
}  // namespace

bool find_process_start(const struct link_map* program) {
  // The linker is on the chain right behind the program by now.
  for (const struct link_map* object = program; object; object = object->l_next) {
    // The main program's entry has an empty name, so this passes over it.
    if (!object->l_name || !object->l_name[0]) continue;
    const uintptr_t stack_end = variable_address(object, "__libc_stack_end");
    if (!stack_end) continue;
    // argc, the arguments and a null, the environment and a null, then
    // the auxiliary vector.
    auto* start = *reinterpret_cast<long* const*>(stack_end);
    if (!start) return false;
    char** arguments = reinterpret_cast<char**>(start + 1);
    // start[0] is argc: with 2, arguments[2] is the null and the environment starts at arguments +
    // 3.
    environment = arguments + start[0] + 1;
    char** end = environment;
    while (*end) ++end;
    auxiliary = reinterpret_cast<const ElfW(auxv_t)*>(end + 1);
    return true;
  }
  return false;
}

extern "C" {
char* getenv(const char* name) noexcept {
  if (!environment) return nullptr;
  const size_t n = strlen(name);
  // The '=' test keeps "PATH" from matching "PATHS=x"; of duplicates, the first wins.
  for (char** entry = environment; *entry; ++entry)
    if (!strncmp(*entry, name, n) && (*entry)[n] == '=') return *entry + n + 1;
  return nullptr;
}

unsigned long getauxval(unsigned long type) noexcept {
  for (const ElfW(auxv_t)* entry = auxiliary; entry && entry->a_type != AT_NULL; ++entry)
    if (entry->a_type == type) return entry->a_un.a_val;
  return 0;
}

long sysconf(int name) noexcept {
  if (name == _SC_PAGESIZE) {
    const unsigned long page = getauxval(AT_PAGESZ);
    return page ? static_cast<long>(page) : 4096;
  }
  errno = EINVAL;
  return -1;
}
}
