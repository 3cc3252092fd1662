// thr_create asking for a bound thread with a new lightweight process.
#include "probe_frame.h"
#include "system_calls.h"

// Both bits must be set. Masking first lets other flags pass unnoticed, and comparing with the
// pair, not with zero, keeps THR_BOUND or THR_NEW_LWP alone from being reported.
ABI_PROBE(libthread, thr_create, int,
          (void* stack_base, size_t stack_size, void* (*start_func)(void*), void* arg, long flags,
           thread_t* new_thread_ID),
          (stack_base, stack_size, start_func, arg, flags, new_thread_ID),
          if ((flags & (THR_BOUND | THR_NEW_LWP)) == (THR_BOUND | THR_NEW_LWP))
              probes::report("thr_create(stack_base, stack_size, start_func, arg, flags=%08lx, new_thread_ID): "
                             "flags include THR_BOUND and THR_NEW_LWP\n",
                             flags))
