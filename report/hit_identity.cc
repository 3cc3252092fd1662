/*
 * Reduces a hit to one 64-bit number: path, level, rule ids in the order given and blank-collapsed
 * text are joined into one string, which is hashed in one go.
 */
#include "hit_identity.h"

#include "rules.h"

uint64_t fnv1a(const std::string& text, uint64_t hash) {
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

std::string blanks_collapsed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      // A space is owed only once something is kept and written only before the next kept
      // character, so " a \t b " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

uint64_t hit_identity(const std::string& relative, results_format::level where, const std::vector<const rule*>& rules,
                      const std::string& text) {
  // Each part ends with a byte no part holds, so parts cannot run together.
  std::string parts = relative + '\0' + (where == results_format::level::primary ? "p" : "s") + '\0';
  for (const rule* r : rules) parts += r->id + '\n';
  parts += '\0' + blanks_collapsed(text);
  return fnv1a(parts);
}
