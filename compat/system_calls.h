#pragma once
// System calls and library functions of the target that glibc lacks:
// threads of its own kind, exec entry points, ACLs, administration and
// kernel access.
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int thread_t;
#define THR_BOUND 0x1
#define THR_NEW_LWP 0x2

int thr_create(void* stack_base, size_t stack_size, void* (*start_func)(void*), void* arg, long flags,
               thread_t* new_thread_ID);
void thr_exit(void* status);
pid_t fork1(void);

int _execv(const char* path, char* const argv[]);
int _execve(const char* path, char* const argv[], char* const envp[]);

typedef struct acl_entry aclent_t;
int acl(const char* path, int cmd, int nentries, aclent_t* aclbufp);

int uadmin(int cmd, int fcn, uintptr_t mdep);

typedef struct kstat_ctl kstat_ctl_t;
kstat_ctl_t* kstat_open(void);

typedef struct kvm_handle kvm_t;
kvm_t* kvm_open(char* namelist, char* corefile, char* swapfile, int flag, char* errstr);

#ifdef __cplusplus
}
#endif
