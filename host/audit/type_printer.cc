// The host's printer of typed values, for the -v lines of traces.
#include <string.h>

#include "abi_host.h"

extern "C" {
int abi_strpsz = 32;

int spf_prtype(FILE* stream, const char* type_name, int depth, const void* value) {
  if (depth == 0) {
    if (!strcmp(type_name, "int") || !strcmp(type_name, "pid_t") || !strcmp(type_name, "tnf_arg_kind_t"))
      return fprintf(stream, "%d\n", *static_cast<const int*>(value));
    if (!strcmp(type_name, "long")) return fprintf(stream, "%ld\n", *static_cast<const long*>(value));
    // Any other type name is read as an unsigned long, so value must point at that many bytes.
    return fprintf(stream, "%lu\n", *static_cast<const unsigned long*>(value));
  }
  // The precision bounds the read too: at 32, at most 32 bytes are touched. A null string is
  // printed as a pointer below.
  if (depth == 1 && !strcmp(type_name, "char") && value)
    return fprintf(stream, "\"%.*s\"\n", abi_strpsz, static_cast<const char*>(value));
  return fprintf(stream, "(%s%s) %p\n", type_name, depth == 1 ? " *" : " **", value);
}
}
