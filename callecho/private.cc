// Declarations only: compiled with debugging information (and unused types
// kept), so that the library carries a description of every type its type
// lines name, for a host's type printer to read.
#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>

#include "tnf.h"

namespace callecho_types {
struct described {
  char c;
  int i;
  long l;
  pid_t pid;
  pthread_attr_t attr;
  pthread_t thread;
  size_t size;
  thread_t thr;
  tnf_arg_kind_t kind;
  tnf_ops_t* ops;
  tnf_probe_control_t* control;
  tnf_probe_setup_t* setup;
  ulong_t ul;
  void* v;
};
}  // namespace callecho_types
