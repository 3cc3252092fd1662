/*
 * Describes a call site by its object and the offset from that object's start, or by the bare
 * address when it is null or no object spans it.
 */
#include "call_site_line.h"

#include <stdint.h>

#include "line_format.h"
#include "loaded_objects.h"
#include "run_protocol.h"

size_t describe_call_site(void* call_site, char* out, size_t room) {
  using run_protocol::call_site_head, run_protocol::call_site_offset;
  const auto site = reinterpret_cast<uintptr_t>(call_site);
  object_at object;
  int n;
  if (site && object_spanning(site, object))
    n = format_text(out, room, "%s%s%s%lx\n", call_site_head, object.path, call_site_offset,
                    static_cast<unsigned long>(site - object.start));
  else
    n = format_text(out, room, "%s%p\n", call_site_head, reinterpret_cast<void*>(site));
  // A length equal to room does not fit: with room 64, 63 is returned but 64 gives 0.
  return n < 0 || static_cast<size_t>(n) >= room ? 0 : static_cast<size_t>(n);
}
