/*
 * Lists the functions of an object from its tables in memory, without opening its file.
 * tables_of() finds the tables through the dynamic section, symbol_count() derives the table's
 * length, which that section does not state, and for_each_function() passes on the defined
 * functions.
 */
#include "libc_symbols.h"

#include <elf.h>

namespace {
struct dynamic_tables {
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const uint32_t* gnu_hash = nullptr;
};

// The linker has usually relocated these entries in place already.
uintptr_t absolute(const struct link_map* object, uintptr_t address) {
  // An address below the load base must still be an offset: with base 0x7f0000000000, 0x3a0
  // becomes 0x7f00000003a0, which would itself be left alone.
  return address < object->l_addr ? address + object->l_addr : address;
}

dynamic_tables tables_of(const struct link_map* object) {
  dynamic_tables t;
  for (const ElfW(Dyn)* d = object->l_ld; d && d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == DT_SYMTAB) t.symbols = reinterpret_cast<const ElfW(Sym)*>(absolute(object, d->d_un.d_ptr));
    if (d->d_tag == DT_STRTAB) t.names = reinterpret_cast<const char*>(absolute(object, d->d_un.d_ptr));
    if (d->d_tag == DT_GNU_HASH) t.gnu_hash = reinterpret_cast<const uint32_t*>(absolute(object, d->d_un.d_ptr));
  }
  return t;
}

/// The number of symbols, from the GNU hash table: one past the last
/// symbol of the longest chain.
uint32_t symbol_count(const uint32_t* hash) {
  const uint32_t buckets = hash[0], first = hash[1], bloom_words = hash[2];
  // Four header words come first, then the bloom filter, whose words are address-sized: two
  // uint32_t each on a 64-bit machine.
  const uint32_t* bucket = hash + 4 + bloom_words * (sizeof(ElfW(Addr)) / 4);
  const uint32_t* chain = bucket + buckets;
  uint32_t last = 0;
  for (uint32_t i = 0; i < buckets; ++i)
    if (bucket[i] > last) last = bucket[i];
  // Symbols below first are not hashed, so with all buckets empty they are the whole table.
  // Otherwise the low bit of a chain word ends its chain: with first 10, last 40 and the bit first
  // set in chain[32], the count is 43.
  if (last < first) return first;
  while (!(chain[last - first] & 1)) ++last;
  return last + 1;
}
}  // namespace

void for_each_function(const struct link_map* object, void (*found)(const char* name, uintptr_t address)) {
  const dynamic_tables t = tables_of(object);
  if (!t.symbols || !t.names || !t.gnu_hash) return;
  const uint32_t count = symbol_count(t.gnu_hash);
  // Entry 0 is the reserved null symbol.
  for (uint32_t i = 1; i < count; ++i) {
    const ElfW(Sym)& s = t.symbols[i];
    if (ELF64_ST_TYPE(s.st_info) == STT_FUNC && s.st_shndx != SHN_UNDEF && s.st_value != 0)
      found(t.names + s.st_name, object->l_addr + s.st_value);
  }
}
