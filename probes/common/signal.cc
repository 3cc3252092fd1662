// signal installing anything but the default or ignored disposition.
#include <signal.h>

#include "probe_frame.h"

ABI_PROBE(libc, signal, sighandler_t, (int sig, sighandler_t disp), (sig, disp),
          if (disp != SIG_DFL && disp != SIG_IGN)
              probes::report("signal(sig=%d, disp=%p): disp is not SIG_IGN or SIG_DFL\n", sig,
                             reinterpret_cast<void*>(disp)))
