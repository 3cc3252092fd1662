/*
 * Keeps names and their values in a fixed hash table with linear probing; entries are never
 * removed, so the first empty slot ends a search.
 */
#include "name_index.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "watched.h"

namespace {
struct slot {
  const char* name;
  uint32_t hash;
  int value;
};

// A power of two, more than twice the names it holds, so that a probe
// sequence stays short.
constexpr size_t slot_count = 256;
static_assert(slot_count > 2 * (watched_function_lines + 2), "the index stays sparse");
slot slots[slot_count];

// For "a", 5381 * 33 + 97 = 177670, which modulo 256 starts the probe at slot 6.
uint32_t hash_of(const char* name) {
  uint32_t h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = h * 33 + *p;
  return h;
}
}  // namespace

void index_name(const char* name, int value) {
  const uint32_t h = hash_of(name);
  // Ends only at the same name or an empty slot, so the table must never fill; after slot 255
  // comes 0.
  for (size_t i = h % slot_count;; i = (i + 1) % slot_count) {
    slot& s = slots[i];
    if (s.name && s.hash == h && !strcmp(s.name, name)) return;
    if (!s.name) {
      s = {name, h, value};
      return;
    }
  }
}

int indexed_value(const char* name) {
  const uint32_t h = hash_of(name);
  for (size_t i = h % slot_count; slots[i].name; i = (i + 1) % slot_count)
    if (slots[i].hash == h && !strcmp(slots[i].name, name)) return slots[i].value;
  return -1;
}
