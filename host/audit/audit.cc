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

#include "bound_functions.h"
#include "call_site.h"
#include "host_services.h"
#include "ipv4_watch.h"
#include "libc_symbols.h"
#include "loaded_objects.h"
#include "run_settings.h"
#include "runtime/process_start.h"
#include "seccomp_gate.h"
#include "trace_start.h"
#include "watched.h"

namespace {
/// What a binding has come to: the definition bound first (others are
/// left alone) and what the application's calls reach. Written only when
/// the function is bound.
struct binding {
  uintptr_t real;
  void* bound;
};

binding bindings[bound_function_count];
// The same functions in the application's libc, to catch its other names.
uintptr_t libc_addresses[bound_function_count];
static_assert(bound_function_count <= call_site_stub_count, "a probed function without a call-site stub");
int flag;
bool where;  // -w: a stub notes each probed call's site
bool trace;  // -T, with the audit object built with callecho
bool ipv4;   // -4: the IPv4 watch stands in front of the probes
bool started;
bool application_libc_seen;

binding_entry probe_of(const bound_function& f) { return f.probed >= 0 ? probe_entries[f.probed] : nullptr; }
binding_entry trace_of(const bound_function& f) { return trace && f.traced >= 0 ? trace_entries[f.traced] : nullptr; }
bool watched4(const bound_function& f) { return ipv4 && f.ipv4 >= 0; }
bool watched(const bound_function& f) { return probe_of(f) || trace_of(f) || watched4(f); }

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
  trace = given.trace;
  ipv4 = given.ipv4;
}

application_libc_functions libc_functions;

void learn_libc(const struct link_map* libc) {
  for (int i = 0; i < bound_function_count; ++i)
    if (watched(bound_function_at(i))) libc_addresses[i] = function_address(libc, bound_function_at(i).name);
  libc_functions.errno_location = function_address(libc, "__errno_location");
  libc_functions.register_atfork = function_address(libc, "__register_atfork");
  libc_functions.error_description = function_address(libc, "strerrordesc_np");
}

/// A watched function by its place among the bound functions, or by its
/// address in libc when it is bound under another of libc's names for it;
/// -1 when it is not watched.
int find(int indexed, uintptr_t address) {
  if (indexed >= 0) return watched(bound_function_at(indexed)) ? indexed : -1;
  for (int i = 0; i < bound_function_count; ++i)
    if (libc_addresses[i] == address && address) return i;
  return -1;
}

/// The chain in front of the real function: the interposer, the probe, then
/// the IPv4 watch. Calling the entries again for the same real function
/// changes nothing.
void* chain(int i, uintptr_t real) {
  const bound_function& f = bound_function_at(i);
  void* next = reinterpret_cast<void*>(real);
  if (binding_entry interposer = trace_of(f)) next = trace_wrapper(f.traced, interposer(next, flag));
  if (binding_entry probe = probe_of(f)) next = probe(next, flag);
  if (watched4(f)) next = ipv4_watcher(f.ipv4, next);
  if (where && (probe_of(f) || watched4(f))) next = call_site_stub(i, next);
  return next;
}

/// Lazy binding runs on whichever thread calls first, and a fork may come at
/// any moment, so no lock is taken: the first definition claims the record,
/// and threads binding it together build the same chain. A function has one
/// record in each plug-in, so a second, different definition of the same
/// name is left unwatched.
void* bind(int i, uintptr_t real) {
  binding& b = bindings[i];
  uintptr_t owner = 0;
  if (!__atomic_compare_exchange_n(&b.real, &owner, real, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) && owner != real)
    return nullptr;
  if (void* bound = __atomic_load_n(&b.bound, __ATOMIC_ACQUIRE)) return bound;
  void* bound = chain(i, real);
  __atomic_store_n(&b.bound, bound, __ATOMIC_RELEASE);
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
  const int indexed = bound_function_index(name);
  if (indexed >= 0 && bound_function_at(indexed).installs_filter)
    if (void* watcher = seccomp_watcher(name, sym->st_value)) return reinterpret_cast<uintptr_t>(watcher);
  const int i = find(indexed, sym->st_value);
  if (i < 0) return sym->st_value;
  void* bound = bind(i, sym->st_value);
  return bound ? reinterpret_cast<uintptr_t>(bound) : sym->st_value;
}
}
