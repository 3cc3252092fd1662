/*
 * Merges the probed, traced, IPv4 and seccomp names into one constant table while compiling, then
 * hashes its names into slots that hold places in it. A lookup by name yields a place, which also
 * serves as the index for fetching the entry.
 */
#include "bound_functions.h"

#include <stdint.h>
#include <string.h>

#include <array>
#include <string_view>

#include "seccomp_gate.h"

namespace {
constexpr bool same(const char* a, const char* b) { return std::string_view(a) == b; }

constexpr std::array<bound_function, bound_function_count> make_table() {
  std::array<bound_function, bound_function_count> table{};
  // Probed and traced lines are counted apart: probed, traced, probed get places 0, 0 and 1. A
  // name listed as both keeps one entry with both fields set.
  int n = 0, probed = 0, traced = 0;
  for (const watched_list::line& l : watched_list::lines) {
    int at = 0;
    while (at < n && !same(table[at].name, l.name)) ++at;
    if (at == n) table[n++] = {l.name, -1, -1, -1, false};
    (l.traced ? table[at].traced : table[at].probed) = l.traced ? traced++ : probed++;
  }
  int place = 0;
  for (const char* name : ipv4_watched_functions) {
    int at = 0;
    while (at < n && !same(table[at].name, name)) ++at;
    if (at == n) table[n++] = {name, -1, -1, -1, false};
    table[at].ipv4 = place++;
  }
  // Appended without a search, so these names must not be in the lists above: a lookup would stop
  // at the earlier entry, whose installs_filter is false.
  for (const char* name : seccomp_functions) table[n++] = {name, -1, -1, -1, true};
  return table;
}

constexpr std::array<bound_function, bound_function_count> table = make_table();

constexpr uint32_t hash_of(std::string_view name) {
  uint32_t h = 5381;
  for (char c : name) h = h * 33 + static_cast<unsigned char>(c);
  return h;
}

// Slots hold a place in the table plus one; 0 is empty. More than twice
// the names, so that a probe sequence stays short.
constexpr size_t slot_count = 256;
// Empty slots must remain, since they end a failed lookup, and a place plus one must fit in an
// unsigned char.
static_assert(slot_count > 2 * bound_function_count && bound_function_count < 255);

constexpr std::array<unsigned char, slot_count> make_index() {
  std::array<unsigned char, slot_count> slots{};
  for (int i = 0; i < bound_function_count; ++i) {
    size_t at = hash_of(table[i].name) % slot_count;
    while (slots[at]) at = (at + 1) % slot_count;
    slots[at] = static_cast<unsigned char>(i + 1);
  }
  return slots;
}

constexpr std::array<unsigned char, slot_count> name_slots = make_index();
}  // namespace

const bound_function& bound_function_at(int i) { return table[static_cast<size_t>(i)]; }

int bound_function_index(const char* name) {
  // Probes as make_index did, wrapping from slot 255 to 0; name must not be null.
  for (size_t at = hash_of(name) % slot_count; name_slots[at]; at = (at + 1) % slot_count)
    if (!strcmp(table[name_slots[at] - 1].name, name)) return name_slots[at] - 1;
  return -1;
}
