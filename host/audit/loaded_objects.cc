#include "loaded_objects.h"

#include <elf.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/uio.h>
#include <unistd.h>

#include "placement.h"
#include "run_settings.h"

namespace {
// Each slot is written only by the linker's thread of the moment (it calls
// la_objopen and la_objclose under its own lock) and read by any report,
// even one in a signal handler that interrupted the writer. The slot's
// sequence number is odd while it changes, so a reader that meets it odd,
// or changed when it is done, passes it by.
struct slot {
  unsigned sequence;
  uintptr_t low, high;  // the object spans [low, high); high 0: free
  uintptr_t start;      // the address of its first mapped byte
  const char* path;
  const struct link_map* map;
};

constexpr size_t max_objects = 1024;
AFTER_STARTUP_STATE slot slots[max_objects];
size_t slots_used;  // slots past this were never used

// Names made absolute: an object loaded by a relative path is found from
// the directory the process was in when it was loaded, which the launcher
// does not know.
AFTER_STARTUP_STATE char name_pool[16384];
size_t name_pool_used;

template <typename T>
void store(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
template <typename T>
T load(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

void begin_change(slot& s) {
  store(s.sequence, s.sequence + 1);
  __atomic_thread_fence(__ATOMIC_RELEASE);
}
void end_change(slot& s) { __atomic_store_n(&s.sequence, s.sequence + 1, __ATOMIC_RELEASE); }

const char* absolute_name(const char* name) {
  if (name[0] == '/') return name;
  char* at = name_pool + name_pool_used;
  const size_t room = sizeof name_pool - name_pool_used;
  if (!getcwd(at, room)) return name;
  const size_t dir = strlen(at), n = strlen(name);
  if (dir + 1 + n + 1 > room) return name;
  at[dir] = '/';
  memcpy(at + dir + 1, name, n + 1);
  name_pool_used += dir + 1 + n + 1;
  return at;
}

/// Copies n bytes at from, false when they cannot be read: the kernel
/// copies, so a guess at an address that is not mapped costs no signal.
bool read_mapped(void* to, uintptr_t from, size_t n) {
  const iovec local = {to, n};
  const iovec remote = {reinterpret_cast<void*>(from), n};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

/// The program headers of an object: the main program's from the kernel,
/// any other's from its ELF header, which a shared object's first segment
/// maps at its load address. The headers are checked to describe the
/// object's own dynamic section before they are believed.
bool headers_of(const struct link_map* map, bool main_program, const ElfW(Phdr) * &headers, size_t& count) {
  if (main_program) {
    headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    count = getauxval(AT_PHNUM);
    return headers && count;
  }
  ElfW(Ehdr) elf;
  if (!map->l_ld || !read_mapped(&elf, map->l_addr, sizeof elf)) return false;
  if (memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_type != ET_DYN || elf.e_phentsize != sizeof(ElfW(Phdr)) ||
      elf.e_phnum == 0)
    return false;
  const uintptr_t at = map->l_addr + elf.e_phoff;
  for (size_t i = 0; i < elf.e_phnum; ++i) {
    ElfW(Phdr) header;
    if (!read_mapped(&header, at + i * sizeof header, sizeof header)) return false;
    if (header.p_type != PT_DYNAMIC) continue;
    if (map->l_addr + header.p_vaddr != reinterpret_cast<uintptr_t>(map->l_ld)) return false;
    headers = reinterpret_cast<const ElfW(Phdr)*>(at);
    count = elf.e_phnum;
    return true;
  }
  return false;
}
}  // namespace

void note_object_opened(struct link_map* map, Lmid_t namespace_id) {
  // The main program is the base namespace's object without a name.
  const bool main_program = namespace_id == LM_ID_BASE && map->l_name && !map->l_name[0];
  const ElfW(Phdr) * headers;
  size_t count;
  if (!headers_of(map, main_program, headers, count)) return;
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (size_t i = 0; i < count; ++i) {
    if (headers[i].p_type != PT_LOAD) continue;
    const uintptr_t from = map->l_addr + headers[i].p_vaddr;
    if (from < low) low = from;
    if (from + headers[i].p_memsz > high) high = from + headers[i].p_memsz;
  }
  if (high == 0) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (size_t i = 0; i < max_objects; ++i) {
    slot& s = slots[i];
    if (load(s.high) != 0) continue;
    begin_change(s);
    store(s.low, low);
    store(s.high, high);
    store(s.start, low & ~(page - 1));
    store(s.path, main_program ? settings().program_path : absolute_name(map->l_name ? map->l_name : ""));
    store(s.map, static_cast<const struct link_map*>(map));
    end_change(s);
    if (i >= load(slots_used)) __atomic_store_n(&slots_used, i + 1, __ATOMIC_RELEASE);
    return;
  }
}

void note_object_closed(struct link_map* map) {
  const size_t used = load(slots_used);
  for (size_t i = 0; i < used; ++i) {
    slot& s = slots[i];
    if (load(s.map) != map || load(s.high) == 0) continue;
    begin_change(s);
    store(s.high, uintptr_t{0});
    store(s.map, static_cast<const struct link_map*>(nullptr));
    end_change(s);
  }
}

bool object_spanning(uintptr_t address, object_at& found) {
  const size_t used = __atomic_load_n(&slots_used, __ATOMIC_ACQUIRE);
  for (size_t i = 0; i < used; ++i) {
    const slot& s = slots[i];
    const unsigned before = __atomic_load_n(&s.sequence, __ATOMIC_ACQUIRE);
    if (before & 1) continue;
    const uintptr_t low = load(s.low), high = load(s.high), start = load(s.start);
    const char* path = load(s.path);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (load(s.sequence) != before || address < low || address >= high) continue;
    found = {path, start};
    return true;
  }
  return false;
}
