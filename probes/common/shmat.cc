// shmat with an attach address of the caller's choosing.
#include <sys/shm.h>

#include "probe_frame.h"

ABI_PROBE(libc, shmat, void*, (int shmid, const void* shmaddr, int shmflg), (shmid, shmaddr, shmflg),
          if (shmaddr) probes::report("shmat(shmid=%d, shmaddr=%p, shmflg=%08x): shmaddr is not (void *) 0\n", shmid,
                                      shmaddr, shmflg))
