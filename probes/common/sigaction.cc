// sigaction installing a handler whose interrupted calls are not restarted.
#include <signal.h>

#include "caller_memory.h"
#include "probe_frame.h"

namespace {
// The handler is checked on a local copy of the caller's structure, and nothing is reported when
// that copy cannot be made.
void check_action(int sig, const struct sigaction* caller_act) {
  struct sigaction act;
  if (!probes::copy_from_caller(act, caller_act)) return;
  // Neither disposition runs a handler, so SA_RESTART has no bearing.
  if (act.sa_handler == SIG_DFL || act.sa_handler == SIG_IGN) return;
  if (!(act.sa_flags & SA_RESTART))
    probes::report("sigaction(sig=%d, act, oact): act->sa_flags does not include SA_RESTART\n", sig);
}
}  // namespace

ABI_PROBE(libc, sigaction, int, (int sig, const struct sigaction* act, struct sigaction* oact), (sig, act, oact),
          check_action(sig, act))
