/*
 * Finds a symbol's run-time address by walking a mapped object's dynamic section to its tables,
 * then following the one hash chain that can hold the name. Both lookups share this path and
 * differ only in the symbol type they accept. No match, or a missing symbol, string or hash table,
 * gives 0.
 */
#include "libc_symbols.h"

#include <elf.h>
#include <string.h>

namespace {
struct dynamic_tables {
  const ElfW(Sym) * symbols = nullptr;
  const char* names = nullptr;
  const uint32_t* gnu_hash = nullptr;
  const ElfW(Half) * versions = nullptr;
};

// The linker has usually relocated these entries in place already.
uintptr_t absolute(const struct link_map* object, uintptr_t address) {
  // An address below the load address is still an offset: with the object at 0x7f0000000000, 0x3c8
  // becomes 0x7f00000003c8.
  return address < object->l_addr ? address + object->l_addr : address;
}

dynamic_tables tables_of(const struct link_map* object) {
  dynamic_tables t;
  for (const ElfW(Dyn)* d = object->l_ld; d && d->d_tag != DT_NULL; ++d) {
    const uintptr_t at = absolute(object, d->d_un.d_ptr);
    if (d->d_tag == DT_SYMTAB) t.symbols = reinterpret_cast<const ElfW(Sym)*>(at);
    if (d->d_tag == DT_STRTAB) t.names = reinterpret_cast<const char*>(at);
    if (d->d_tag == DT_GNU_HASH) t.gnu_hash = reinterpret_cast<const uint32_t*>(at);
    if (d->d_tag == DT_VERSYM) t.versions = reinterpret_cast<const ElfW(Half)*>(at);
  }
  return t;
}

uint32_t gnu_hash(const char* name) {
  uint32_t h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = h * 33 + *p;
  return h;
}

bool is_default_definition(const dynamic_tables& t, uint32_t index, unsigned char type) {
  const ElfW(Sym)& s = t.symbols[index];
  // The top bit marks a version that is not the default; an object without a version table has no
  // such symbols.
  const bool hidden_version = t.versions && (t.versions[index] & 0x8000) != 0;
  return ELF64_ST_TYPE(s.st_info) == type && s.st_shndx != SHN_UNDEF && s.st_value != 0 && !hidden_version;
}

uintptr_t defined_address(const struct link_map* object, const char* name, unsigned char type) {
  const dynamic_tables t = tables_of(object);
  if (!t.symbols || !t.names || !t.gnu_hash) return 0;
  const uint32_t buckets = t.gnu_hash[0], first = t.gnu_hash[1], bloom_words = t.gnu_hash[2];
  // Four header words come first, and a 64-bit bloom word takes two: 2 bloom words put the buckets
  // at word 8.
  const uint32_t* bucket = t.gnu_hash + 4 + bloom_words * (sizeof(ElfW(Addr)) / 4);
  const uint32_t* chain = bucket + buckets;
  const uint32_t hash = gnu_hash(name);
  for (uint32_t i = bucket[hash % buckets]; i >= first && i != 0; ++i) {
    const uint32_t chained = chain[i - first];
    // Bit 0 only marks the chain's last entry, so it is set on both sides before comparing; strcmp
    // then settles equal hashes.
    if ((chained | 1) == (hash | 1) && !strcmp(t.names + t.symbols[i].st_name, name) &&
        is_default_definition(t, i, type))
      return object->l_addr + t.symbols[i].st_value;
    if (chained & 1) break;
  }
  return 0;
}
}  // namespace

uintptr_t function_address(const struct link_map* object, const char* name) {
  return defined_address(object, name, STT_FUNC);
}

uintptr_t variable_address(const struct link_map* object, const char* name) {
  return defined_address(object, name, STT_OBJECT);
}
