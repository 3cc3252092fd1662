// Where a watched call came from: with -w a small stub stands in front of
// each probe; it notes the caller's return address for the thread and jumps
// on, so the probe runs with the caller's registers and stack untouched.
#include "call_site.h"

#include "placement.h"

extern "C" {
// Read and written by the stubs below, which use only %r10 and %r11: no
// argument register and no vector-count register of a variadic call.
__attribute__((visibility("hidden"))) __thread void* abihost_call_site __attribute__((tls_model("initial-exec")));
__attribute__((visibility("hidden"))) AFTER_STARTUP_STATE void* abihost_call_site_targets[call_site_stub_count];
__attribute__((visibility("hidden"))) extern const char abihost_call_site_stub_0[];
}

asm(R"(
  .macro ABIHOST_CALL_SITE_STUB n
  .p2align 5
abihost_call_site_stub_\n:
  movq abihost_call_site@gottpoff(%rip), %r10
  movq (%rsp), %r11
  movq %r11, %fs:(%r10)
  jmpq *(abihost_call_site_targets + 8 * \n)(%rip)
  .if . - abihost_call_site_stub_\n > 32
  .error "a call-site stub is longer than the 32 bytes between two"
  .endif
  .endm
  .text
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,122,123,124,125,126,127
  ABIHOST_CALL_SITE_STUB \n
  .endr
  .hidden abihost_call_site_stub_0
  .globl abihost_call_site_stub_0
)");

void* call_site_stub(int index, void* target) {
  if (index < 0 || index >= call_site_stub_count) return target;
  __atomic_store_n(&abihost_call_site_targets[index], target, __ATOMIC_RELEASE);
  // The stubs lie 32 bytes apart.
  return const_cast<char*>(abihost_call_site_stub_0 + 32 * index);
}

void* current_call_site() { return abihost_call_site; }
