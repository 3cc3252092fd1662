// uadmin with a command outside the administration interface.
#include "probe_frame.h"
#include "system_calls.h"

ABI_PROBE(libc, uadmin, int, (int cmd, int fcn, uintptr_t mdep), (cmd, fcn, mdep),
          if (cmd < 1 || cmd > 4)
              probes::report("uadmin(cmd=%d, fcn=%d, mdep=%d): unknown cmd\n", cmd, fcn, static_cast<int>(mdep)))
