// The audit side of abihost: glibc's run-time linker calls these as it
// loads the application's objects and binds their calls. Each binding of a
// watched function is handed to the plug-ins' binding entries, and the
// application's calls then reach the probe or interposer first.
//
// The audit object loads no library, not even a C library: glibc loads an
// audit library into a namespace of its own, and a C library there is a
// second copy to map, relocate and start in every process. What it needs
// of one is in runtime/.
#include <link.h>
#include <string.h>

#include "call_site.h"
#include "host_services.h"
#include "libc_symbols.h"
#include "loaded_objects.h"
#include "name_index.h"
#include "run_settings.h"
#include "runtime/process_start.h"
#include "seccomp_gate.h"
#include "trace_start.h"
#include "watched.h"

namespace {
struct binding {
  const char* name;
  binding_entry probe;  // from probes, or null
  binding_entry trace;  // from callecho, or null
  int trace_index;
  uintptr_t real;          // the definition bound first; others are left alone
  void* bound;             // what the application's calls reach
  uintptr_t libc_address;  // the same function in libc, to catch its other names
};

// One record for each line of the list; a function both probed and traced
// shares one.
binding bindings[watched_function_lines];
int binding_count;
static_assert(watched_function_lines <= call_site_stub_count, "a probed function without a call-site stub");
// The index's value for the functions through which a program installs a
// seccomp filter.
constexpr int seccomp_function = watched_function_lines;
int flag;
bool where;  // -w: a stub notes each probed call's site
bool started;
bool application_libc_seen;

binding* add(const char* name) {
  if (const int known = indexed_value(name); known >= 0) return &bindings[known];
  if (binding_count == watched_function_lines) return nullptr;
  binding* b = &bindings[binding_count];
  b->name = name;
  index_name(name, binding_count++);
  return b;
}

void add_bindings(bool trace) {
  // With -T the launcher names the audit object built with callecho.so.1.
  if (trace)
    for (int i = 0; i < traced_function_count; ++i)
      if (trace_entries[i])
        if (binding* b = add(traced_functions[i].name)) {
          b->trace = trace_entries[i];
          b->trace_index = i;
        }
  for (int i = 0; i < probed_function_count; ++i)
    if (binding* b = add(probed_functions[i].name)) b->probe = probe_entries[i];
  for (const char* name : seccomp_functions) index_name(name, seccomp_function);
}

/// On the linker's first call with the program: the launcher's settings,
/// from the environment the process started with.
void start(const struct link_map* program) {
  started = true;
  find_process_start(program);
  read_seccomp_mode();
  read_run_settings();
  const run_settings& given = settings();
  start_host_services(given);
  flag = given.verbose;
  where = given.where;
  add_bindings(given.trace);
}

application_libc_functions libc_functions;

void learn_libc(const struct link_map* libc) {
  for (int i = 0; i < binding_count; ++i) bindings[i].libc_address = function_address(libc, bindings[i].name);
  libc_functions.errno_location = function_address(libc, "__errno_location");
  libc_functions.register_atfork = function_address(libc, "__register_atfork");
  libc_functions.error_description = function_address(libc, "strerrordesc_np");
}

/// A watched function by its name, or by its address in libc when it is
/// bound under another of libc's names for it.
binding* find(int indexed, uintptr_t address) {
  if (indexed >= 0 && indexed < binding_count) return &bindings[indexed];
  for (int i = 0; i < binding_count; ++i)
    if (bindings[i].libc_address == address) return &bindings[i];
  return nullptr;
}

/// The chain in front of the real function: the interposer, then the probe.
/// Calling the entries again for the same real function changes nothing.
void* chain(binding* b, uintptr_t real) {
  void* next = reinterpret_cast<void*>(real);
  if (b->trace) next = trace_wrapper(b->trace_index, b->trace(next, flag));
  if (b->probe) {
    next = b->probe(next, flag);
    if (where) next = call_site_stub(static_cast<int>(b - bindings), next);
  }
  return next;
}

/// Lazy binding runs on whichever thread calls first, and a fork may come at
/// any moment, so no lock is taken: the first definition claims the record,
/// and threads binding it together build the same chain. A function has one
/// record in each plug-in, so a second, different definition of the same
/// name is left unwatched.
void* bind(binding* b, uintptr_t real) {
  uintptr_t owner = 0;
  if (!__atomic_compare_exchange_n(&b->real, &owner, real, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) && owner != real)
    return nullptr;
  if (void* bound = __atomic_load_n(&b->bound, __ATOMIC_ACQUIRE)) return bound;
  void* bound = chain(b, real);
  __atomic_store_n(&b->bound, bound, __ATOMIC_RELEASE);
  return bound;
}

bool ends_with(const char* text, const char* end) {
  size_t n = strlen(text), m = strlen(end);
  return n >= m && !strcmp(text + n - m, end);
}

bool is_libc_or_linker(const char* name) {
  const char* base = strrchr(name, '/');
  return base && (!strcmp(base, "/libc.so.6") || !strncmp(base, "/ld-linux", sizeof "/ld-linux" - 1));
}
}  // namespace

extern "C" {
unsigned int la_version(unsigned int) { return LAV_CURRENT; }

unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t*) {
  if (!started) start(map);
  if (where) note_object_opened(map, lmid);
  if (lmid == LM_ID_BASE && !application_libc_seen && ends_with(map->l_name, "/libc.so.6")) {
    application_libc_seen = true;
    learn_libc(map);
  }
  // Calls that libc and the linker make to themselves are not watched.
  return LA_FLG_BINDTO | (is_libc_or_linker(map->l_name) ? 0 : LA_FLG_BINDFROM);
}

unsigned int la_objclose(uintptr_t* cookie) {
  // The linker starts each cookie as the object's link map, and this library keeps it so.
  if (where) note_object_closed(reinterpret_cast<struct link_map*>(*cookie));
  return 0;
}

void la_preinit(uintptr_t*) {
  if (application_libc_seen) use_application_libc(libc_functions);
}

uintptr_t la_symbind64(Elf64_Sym* sym, unsigned int, uintptr_t*, uintptr_t*, unsigned int*, const char* name) {
  const int indexed = indexed_value(name);
  if (indexed == seccomp_function)
    if (void* watcher = seccomp_watcher(name, sym->st_value)) return reinterpret_cast<uintptr_t>(watcher);
  binding* b = find(indexed, sym->st_value);
  if (!b) return sym->st_value;
  void* bound = bind(b, sym->st_value);
  return bound ? reinterpret_cast<uintptr_t>(bound) : sym->st_value;
}
}
