/*
 * Picks the definitions mode from the environment, handing an unknown word back through value.
 */
#include "definitions.h"

#include <cstdlib>
#include <cstring>

bool definitions_from_environment(definitions_mode* mode, std::string* value) {
  const char* name = getenv("ADDRSIFT_DEFINITIONS");
  *mode = definitions_mode::expand;
  // Unset means expand, but a variable set to nothing is refused.
  if (!name || strcmp(name, "expand") == 0) return true;
  if (strcmp(name, "text") == 0) return *mode = definitions_mode::text, true;
  *value = name;
  return false;
}
