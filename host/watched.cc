#include "watched.h"

const watched_function probed_functions[] = {
    {"open", "libc"},         {"creat", "libc"},       {"fopen", "libc"},        {"freopen", "libc"},
    {"opendir", "libc"},      {"stat", "libc"},        {"lstat", "libc"},        {"mknod", "libc"},
    {"mkdir", "libc"},        {"rmdir", "libc"},       {"chmod", "libc"},        {"fchmod", "libc"},
    {"chown", "libc"},        {"lchown", "libc"},      {"mkfifo", "libc"},       {"unlink", "libc"},
    {"remove", "libc"},       {"link", "libc"},        {"symlink", "libc"},      {"acl", "libc"},
    {"ftw", "libc"},          {"nftw", "libc"},        {"statvfs", "libc"},      {"truncate", "libc"},
    {"umask", "libc"},        {"execv", "libc"},       {"_execv", "libc"},       {"execve", "libc"},
    {"_execve", "libc"},      {"open64", "libc"},      {"creat64", "libc"},      {"fopen64", "libc"},
    {"freopen64", "libc"},    {"stat64", "libc"},      {"lstat64", "libc"},      {"ftw64", "libc"},
    {"nftw64", "libc"},       {"statvfs64", "libc"},   {"truncate64", "libc"},   {"mmap", "libc"},
    {"shmat", "libc"},        {"sigaction", "libc"},   {"ioctl", "libc"},        {"fcntl", "libc"},
    {"uadmin", "libc"},       {"signal", "libc"},      {"dlopen", "libdl"},      {"dlmopen", "libdl"},
    {"socket", "libsocket"},  {"bind", "libsocket"},   {"connect", "libsocket"}, {"sendto", "libsocket"},
    {"__xnet_socket", "libxnet"}, {"__xnet_bind", "libxnet"}, {"__xnet_connect", "libxnet"},
    {"__xnet_sendto", "libxnet"}, {"t_bind", "libnsl"}, {"_xti_bind", "libnsl"}, {"t_accept", "libnsl"},
    {"_xti_accept", "libnsl"}, {"_xti_xns5_accept", "libnsl"}, {"t_connect", "libnsl"}, {"_xti_connect", "libnsl"},
    {"t_snddis", "libnsl"},   {"_xti_snddis", "libnsl"}, {"t_sndudata", "libnsl"}, {"_xti_sndudata", "libnsl"},
    {"t_sndvudata", "libnsl"}, {"_xti_sndvudata", "libnsl"}, {"thr_create", "libthread"},
    {"kstat_open", "libkstat"}, {"kvm_open", "libkvm"},
};
const int probed_function_count = sizeof probed_functions / sizeof probed_functions[0];
static_assert(sizeof probed_functions / sizeof probed_functions[0] == 72);

// In the order of the host's trace wrappers (trace_start.cc).
const watched_function traced_functions[] = {
    {"__tnf_probe_alloc", "libtnfprobe"}, {"__tnf_probe_notify", "libtnfprobe"},
    {"_resume_ret", "libtnfprobe"},       {"fork1", "libtnfprobe"},
    {"fork", "libtnfprobe"},              {"pthread_create", "libtnfprobe"},
    {"pthread_exit", "libtnfprobe"},      {"thr_create", "libtnfprobe"},
    {"thr_exit", "libtnfprobe"},          {"tnf_allocate", "libtnfprobe"},
    {"tnf_probe_debug", "libtnfprobe"},   {"tnf_probe_get_arg_indexed", "libtnfprobe"},
    {"tnf_probe_get_chars", "libtnfprobe"}, {"tnf_probe_get_num_args", "libtnfprobe"},
    {"tnf_probe_get_type_indexed", "libtnfprobe"}, {"tnf_probe_get_value", "libtnfprobe"},
    {"tnf_process_disable", "libtnfprobe"}, {"tnf_process_enable", "libtnfprobe"},
    {"tnf_thread_disable", "libtnfprobe"}, {"tnf_thread_enable", "libtnfprobe"},
    {"tnf_trace_alloc", "libtnfprobe"},   {"tnf_trace_commit", "libtnfprobe"},
    {"tnf_trace_end", "libtnfprobe"},     {"tnf_trace_rollback", "libtnfprobe"},
};
const int traced_function_count = sizeof traced_functions / sizeof traced_functions[0];
static_assert(sizeof traced_functions / sizeof traced_functions[0] == 24);
