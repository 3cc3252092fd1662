// Every use of the kernel statistics facility is reported.
#include "probe_frame.h"
#include "system_calls.h"

ABI_PROBE(libkstat, kstat_open, kstat_ctl_t*, (void), (),
          probes::report("kstat_open(void): access to kernel statistics facility\n"))
