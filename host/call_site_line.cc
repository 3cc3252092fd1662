/*
 * Writes the current call site as an object path and an offset from its load base, or as a bare
 * address when dladdr cannot place it.
 */
#include "call_site_line.h"

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "call_site.h"
#include "run_protocol.h"
#include "run_settings.h"

size_t describe_call_site(char* out, size_t room) {
  using run_protocol::call_site_head, run_protocol::call_site_offset;
  void* site = current_call_site();
  Dl_info info;
  int n;
  if (site && dladdr(site, &info) && info.dli_fname && info.dli_fbase)
    n = snprintf(
        out, room, "%s%s%s%lx\n", call_site_head,
        strchr(info.dli_fname, '/') ? info.dli_fname : settings().program_path, call_site_offset,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(site) - reinterpret_cast<uintptr_t>(info.dli_fbase)));
  else
    n = snprintf(out, room, "%s%p\n", call_site_head, site);
  // snprintf returns the length it wanted, so n equal to room already means a cut line, given as
  // 0.
  return n < 0 || static_cast<size_t>(n) >= room ? 0 : static_cast<size_t>(n);
}
