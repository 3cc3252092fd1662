#pragma once
// What the interposition host provides to the plug-in libraries, and the
// binding record they share with it.
#include <stdint.h>
#include <stdio.h>

typedef struct abisym {
  void* a_real;     // the real function, as last bound
  int32_t a_vflag;  // the host's flag
  int32_t a_tflag;  // unused by the libraries
} abisym_t;

#ifdef __cplusplus
extern "C" {
#endif

extern FILE* __abi_outfile;
int probe_fprintf(FILE* stream, const char* format, ...);
int abilock(void* area);
int abiunlock(void* area);
int spf_prtype(FILE* stream, const char* type_name, int depth, const void* value);
extern int abi_strpsz;
extern int* (*__abi_real_errno)(void);

#ifdef __cplusplus
}
#endif
