/*
 * Applies the launcher's settings at the start and binds to the application's libc later; until
 * then the errno entry gives this object's own errno.
 */
#include "host_services.h"

#include <errno.h>

#include "abi_host.h"
#include "line_routing.h"
#include "runtime/text.h"
#include "trace_lock.h"

namespace {
int* host_errno() { return &errno; }
// Names this object to the application's libc, which forgets its fork
// handlers should the object ever be unloaded.
char object_handle;
}  // namespace

extern "C" {
int* (*__abi_real_errno)(void) = host_errno;
}

void start_host_services(const run_settings& given) {
  choose_line_routes(given);
  use_trace_lock(given.trace);
  if (given.string_size_given) abi_strpsz = given.string_size;
}

// An address of 0 leaves the matching service as it was.
void use_application_libc(const application_libc_functions& libc) {
  if (libc.errno_location) __abi_real_errno = reinterpret_cast<int* (*)(void)>(libc.errno_location);
  if (libc.error_description) use_error_descriptions(libc.error_description);
  using register_atfork_fn = int (*)(void (*)(), void (*)(), void (*)(), void*);
  // The libc calls these before the fork, then in the parent and in the child, in the order of the
  // arguments.
  if (libc.register_atfork)
    reinterpret_cast<register_atfork_fn>(libc.register_atfork)(trace_lock_before_fork, trace_lock_after_fork_in_parent,
                                                               trace_lock_after_fork_in_child, &object_handle);
}
