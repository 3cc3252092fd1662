// What the -T audit object is linked against in place of callecho.so.1:
// callecho's binding entries, and a soname of "$ORIGIN/callecho.so.1",
// which the linker records as the library needed. The run-time linker then
// opens callecho.so.1 from beside the audit object at once, where a bare
// name would send it through a search path and the failed lookups of its
// capability folders. The entries carry no version here: the run-time
// linker finds a version's library by the name it was needed by, which
// $ORIGIN has changed, and an entry asked for without one binds to
// callecho's own default version. Never installed or run.
#define PROBED(library, name)
#define TRACED(library, name, type) \
  extern "C" void* __abi_##library##_##name(void*, int) { return nullptr; }
#include "watched_functions.def"
