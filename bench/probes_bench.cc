// The cost a probe adds to a call: the same stand-in real function called
// directly through a pointer, and through the probe bound in front of it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" {
// The benchmark plays the host here: it defines the output stream and the print function that a
// probe library expects to find in the program that loads it.
FILE* __abi_outfile;
int probe_fprintf(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stream, format, ap);
  va_end(ap);
  return n;
}
}

namespace {
// The static's initialiser runs once, on the first bind. The output stream is set before the
// library is loaded, so no probe can run without it, and RTLD_NOW makes an unresolved function
// fail here and not inside a timed loop.
void* library() {
  static void* handle = [] {
    __abi_outfile = fopen("/dev/null", "w");
    void* h = dlopen(PROBES_LIB, RTLD_NOW);
    if (!h) abort();
    return h;
  }();
  return handle;
}

// The entry looked up by name is given the real function and a flag of 0, and returns the probe to
// call in its place. The probe is cast to the real function's own type, so run calls both in the
// same way.
template <typename F>
F bind(const char* entry, F real) {
  auto bind_entry = reinterpret_cast<void* (*)(void*, int)>(dlsym(library(), entry));
  return reinterpret_cast<F>(bind_entry(reinterpret_cast<void*>(real), 0));
}

// Stand-ins for the real functions: they only return.
__attribute__((noinline)) mode_t real_umask(mode_t mask) { return benchmark::DoNotOptimize(mask), 022; }
__attribute__((noinline)) int real_stat(const char* path, struct stat*) { return benchmark::DoNotOptimize(path), 0; }
__attribute__((noinline)) int real_open(const char* path, int, ...) { return benchmark::DoNotOptimize(path), 3; }
__attribute__((noinline)) int real_ioctl(int fd, unsigned long, ...) { return benchmark::DoNotOptimize(fd), 0; }
__attribute__((noinline)) int real_socket(int domain, int, int) { return benchmark::DoNotOptimize(domain), 3; }

// The function pointer arrives by value, so looking up and binding a probe is over before the
// timed loop starts. DoNotOptimize keeps the result in use, so that the call is not dropped.
template <typename F, typename... A>
void run(benchmark::State& state, F function, A... args) {
  for (auto _ : state) benchmark::DoNotOptimize(function(args...));
}

mode_t (*volatile direct_umask)(mode_t) = real_umask;
int (*volatile direct_stat)(const char*, struct stat*) = real_stat;
int (*volatile direct_open)(const char*, int, ...) = real_open;
int (*volatile direct_ioctl)(int, unsigned long, ...) = real_ioctl;
int (*volatile direct_socket)(int, int, int) = real_socket;

void umask_direct(benchmark::State& s) { run(s, direct_umask, mode_t{022}); }
void umask_probe(benchmark::State& s) { run(s, bind("__abi_libc_umask", &real_umask), mode_t{022}); }
void stat_direct(benchmark::State& s) { run(s, direct_stat, "/tmp", static_cast<struct stat*>(nullptr)); }
void stat_probe(benchmark::State& s) {
  run(s, bind("__abi_libc_stat", &real_stat), "/tmp", static_cast<struct stat*>(nullptr));
}
void open_prohibited_direct(benchmark::State& s) { run(s, direct_open, "/etc/passwd", O_RDONLY); }
void open_prohibited_probe(benchmark::State& s) {
  run(s, bind<int (*)(const char*, int, ...)>("__abi_libc_open", &real_open), "/etc/passwd", O_RDONLY);
}
void ioctl_direct(benchmark::State& s) { run(s, direct_ioctl, 1, 0x5401UL, 0UL); }
void ioctl_probe(benchmark::State& s) {
  run(s, bind<int (*)(int, unsigned long, ...)>("__abi_libc_ioctl", &real_ioctl), 1, 0x5401UL, 0UL);
}
void socket_direct(benchmark::State& s) { run(s, direct_socket, AF_INET6, SOCK_STREAM, 0); }
void socket_probe(benchmark::State& s) {
  run(s, bind("__abi_libsocket_socket", &real_socket), AF_INET6, SOCK_STREAM, 0);
}
}  // namespace

// Registered in pairs, direct then probe: the difference within a pair is the cost of the probe.
BENCHMARK(umask_direct);
BENCHMARK(umask_probe);
BENCHMARK(stat_direct);
BENCHMARK(stat_probe);
BENCHMARK(open_prohibited_direct);
BENCHMARK(open_prohibited_probe);
BENCHMARK(ioctl_direct);
BENCHMARK(ioctl_probe);
BENCHMARK(socket_direct);
BENCHMARK(socket_probe);
BENCHMARK_MAIN();
