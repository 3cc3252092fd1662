/*
 * Declares the entry points with C linkage and defines none of them, so a program that calls one
 * needs its definition at link time. The three struct types stay incomplete: code can pass
 * pointers to them but cannot create one, take its size or read its members.
 */
#pragma once
// The trace-probe library's types and functions, which this platform lacks.
// The types matter only as pointer targets and, for tnf_arg_kind_t, as an
// enumeration value.
#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>

#include "system_calls.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long ulong_t;
typedef struct tnf_ops tnf_ops_t;
typedef struct tnf_probe_control tnf_probe_control_t;
typedef struct tnf_probe_setup tnf_probe_setup_t;
// The values follow from the order, 0 for TNF_UNKNOWN up to 10 for TNF_OPAQUE, so inserting a kind
// renumbers those after it; TNF_STRING is 7.
typedef enum tnf_arg_kind {
  TNF_UNKNOWN,
  TNF_INT32,
  TNF_UINT32,
  TNF_INT64,
  TNF_UINT64,
  TNF_FLOAT32,
  TNF_FLOAT64,
  TNF_STRING,
  TNF_ARRAY,
  TNF_STRUCT,
  TNF_OPAQUE
} tnf_arg_kind_t;

char* __tnf_probe_alloc(size_t size);
void __tnf_probe_notify(void);
void _resume_ret(void* arg1);
void* tnf_allocate(tnf_ops_t* ops, size_t size);
void tnf_probe_debug(tnf_probe_setup_t* set_p);
void* tnf_probe_get_arg_indexed(tnf_probe_control_t* probe_p, int index, void* buffer);
char* tnf_probe_get_chars(void* slot);
int tnf_probe_get_num_args(tnf_probe_control_t* probe_p);
tnf_arg_kind_t tnf_probe_get_type_indexed(tnf_probe_control_t* probe_p, int index);
char* tnf_probe_get_value(tnf_probe_control_t* probe_p, char* attribute, ulong_t* size);
void tnf_process_disable(void);
void tnf_process_enable(void);
void tnf_thread_disable(void);
void tnf_thread_enable(void);
void* tnf_trace_alloc(tnf_ops_t* ops, tnf_probe_control_t* probe_p, tnf_probe_setup_t* set_p);
void tnf_trace_commit(tnf_probe_setup_t* set_p);
void tnf_trace_end(tnf_probe_setup_t* set_p);
void tnf_trace_rollback(tnf_probe_setup_t* set_p);

#ifdef __cplusplus
}
#endif
