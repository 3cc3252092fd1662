// fcntl with a command outside the file-control interface being ported to.

#include "probe_frame.h"
#include "profile.h"

namespace {
// Indexed by command; true for the commands that pass silently.
constexpr bool known_commands[] = {
    true,  true,  true,  true,  true, false, true,  true,  false, true,   // 0-9
    false, true,  false, false, true, false, false, false, false, false,  // 10-19
    false, false, false, true,  true, false, false, false, false, false,  // 20-29
    false, false, false, true,  true, true,  false, false, false, false,  // 30-39
    true,  true,                                                          // 40-41
};
static_assert(sizeof known_commands == 42);

constexpr int count_known() {
  int n = 0;
  for (bool known : known_commands) n += known;
  return n;
}
static_assert(count_known() == 17);

void check_command(int fildes, int cmd) {
  // Compared unsigned, so a negative command is past the bound too.
  unsigned index = static_cast<unsigned>(cmd);
  const bool known = probes::active_profile() == probes::profile::linux_native
                         ? probes::known_linux_command(cmd)
                         : index < sizeof known_commands && known_commands[index];
  if (!known) probes::report("fcntl(fildes=%d, cmd=%d, arg): unknown cmd\n", fildes, cmd);
}
}  // namespace

// The optional third argument is taken, and handed on, as a full word. On
// x86-64 a variadic caller passes it in the same register as a fixed one, so
// the probe names it and is spared the cost of a va_list on every call.
static abisym_t __abi_libc_fcntl_sym;
static int libc_fcntl(int fildes, int cmd, unsigned long arg) {
  check_command(fildes, cmd);
  return probes::real<int (*)(int, int, ...)>(__abi_libc_fcntl_sym)(fildes, cmd, arg);
}
ABI_ENTRY(libc, fcntl)
