// mmap with a fixed address, or with a private mapping that reserves no swap.
#include <sys/mman.h>

#include "probe_frame.h"

namespace {
using probes::report;

void check_mmap(void* addr, size_t len, int prot, int flags, int fildes, off_t off) {
  // The offset is printed with %ld, and report passes its values on with the types they have, so
  // it is turned into a long first.
  const long off_shown = off;
  if (flags & MAP_FIXED)
    report("mmap(addr=%p, len=%zu, prot=%08x, flags=%08x, fildes=%d, off=%ld): flags includes MAP_FIXED\n", addr, len,
           prot, flags, fildes, off_shown);
  // Comparing with the whole mask demands both bits; MAP_PRIVATE alone stays silent. This test is
  // independent of the one above, so a call with all three flags draws two reports.
  if ((flags & (MAP_NORESERVE | MAP_PRIVATE)) == (MAP_NORESERVE | MAP_PRIVATE))
    report(
        "mmap(addr=%p, len=%zu, prot=%08x, flags=%08x, fildes=%d, off=%ld): flags includes MAP_NORESERVE and "
        "MAP_PRIVATE\n",
        addr, len, prot, flags, fildes, off_shown);
}
}  // namespace

ABI_PROBE(libc, mmap, void*, (void* addr, size_t len, int prot, int flags, int fildes, off_t off),
          (addr, len, prot, flags, fildes, off), check_mmap(addr, len, prot, flags, fildes, off))
