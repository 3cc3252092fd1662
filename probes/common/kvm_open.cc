// Every opening of kernel virtual memory is reported.
#include "probe_frame.h"
#include "system_calls.h"

ABI_PROBE(libkvm, kvm_open, kvm_t*, (char* namelist, char* corefile, char* swapfile, int flag, char* errstr),
          (namelist, corefile, swapfile, flag, errstr),
          probes::report("kvm_open(namelist, corefile, swapfile, flag, errstr): access of kernel virtual memory\n"))
