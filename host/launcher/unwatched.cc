/*
 * Warns when the audit library will not get into a program. say_if_unwatched() finds the file,
 * then asks secure_reason() and, if that has nothing to say, elf_reason(), so at most one reason
 * is printed. A file that cannot be found or opened brings no message.
 */
#include "unwatched.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::string find_program(const char* command) {
  if (strchr(command, '/')) return command;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  // The <= lets an empty last entry count: for "/bin:" start reaches 5, the string's size, and one
  // more round looks in the current directory.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + command;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

namespace {
/// Why an ELF file will not be watched: no interpreter, or another class.
const char* elf_reason(int fd) {
  Elf64_Ehdr header;
  if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return nullptr;  // a script: its interpreter is what runs
  // e_ident is laid out alike in both classes, so this test is valid on a header read as 64-bit;
  // the fields used below are not, and must come after it.
  if (header.e_ident[EI_CLASS] != ELFCLASS64) return "is not a 64-bit program";
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program_header;
    const off_t at = static_cast<off_t>(header.e_phoff) + static_cast<off_t>(i) * header.e_phentsize;
    if (pread(fd, &program_header, sizeof program_header, at) != static_cast<ssize_t>(sizeof program_header)) break;
    if (program_header.p_type == PT_INTERP) return nullptr;
  }
  // Without PT_INTERP the kernel starts the program directly, and no dynamic linker is there to
  // load an audit library.
  return "is statically linked";
}

/// Why the dynamic linker will run the program in secure mode, ignoring
/// the audit library.
const char* secure_reason(const std::string& program, const struct stat& st) {
  // The bit alone is no reason: a set-user-ID file owned by the effective user changes no ID.
  if ((st.st_mode & S_ISUID) && st.st_uid != geteuid()) return "is set-user-ID";
  if ((st.st_mode & S_ISGID) && st.st_gid != getegid()) return "is set-group-ID";
  // Size 0 asks only for the attribute's length; a missing attribute gives -1.
  if (getxattr(program.c_str(), "security.capability", nullptr, 0) > 0) return "has file capabilities";
  return nullptr;
}
}  // namespace

void say_if_unwatched(const char* command) {
  const std::string program = find_program(command);
  if (program.empty()) return;
  const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  const char* reason = fstat(fd, &st) == 0 ? secure_reason(program, st) : nullptr;
  if (!reason) reason = elf_reason(fd);
  close(fd);
  if (reason) fprintf(stderr, "abihost: %s %s: its calls will not be watched\n", program.c_str(), reason);
}
