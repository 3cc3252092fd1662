// Memory, signal-action, thread, control and kernel-access probes.
#include <signal.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include "probe_host.h"
#include "system_calls.h"

namespace {
// Runs probes against recording fakes and compares the exact text each call writes, where an empty
// string means the call passed without a report. Most cases are rows for run_cases: each row's
// lambda binds the entry, makes the call and also checks that the real function ran once with
// unchanged arguments. Nothing is mapped, signalled or opened for real, so made-up addresses and
// descriptors will do. kstat_open is bound by hand, because its result matters too.
#define CALL PROBE_CALL

// Serves only as an address that is neither SIG_DFL nor SIG_IGN; the fakes install nothing, so it
// does not run.
void handler(int) {}

// arg is an unsigned long because fake_fcntl reads exactly that type from the variable arguments.
std::string fcntl_call(int fildes, int cmd, unsigned long arg) {
  return variadic_call("__abi_libc_fcntl", &fake_fcntl, fildes, cmd, arg);
}

TEST(ProbesMemory, MmapAndShmat) {
  void* addr = reinterpret_cast<void*>(0x1000);
  // The shared start of the expected lines, up to the flags. With Linux's values MAP_FIXED |
  // MAP_SHARED is 0x10 + 0x01 = 0x11, and MAP_FIXED | MAP_PRIVATE | MAP_NORESERVE is 0x10 + 0x02 +
  // 0x4000 = 0x4012.
  const std::string head = "mmap(addr=0x1000, len=8192, prot=00000003, flags=";
  // MAP_FIXED is reported by itself, but MAP_NORESERVE only together with MAP_PRIVATE. A call that
  // meets both conditions gets two lines, MAP_FIXED first, each repeating all the arguments.
  run_cases({
      {"shared noreserve",
       CALL("__abi_libc_mmap", mmap, addr, size_t{8192}, 3, MAP_SHARED | MAP_NORESERVE, 4, off_t{0}), ""},
      {"private alone", CALL("__abi_libc_mmap", mmap, addr, size_t{8192}, 3, MAP_PRIVATE, 4, off_t{0}), ""},
      {"fixed shared", CALL("__abi_libc_mmap", mmap, addr, size_t{8192}, 3, MAP_FIXED | MAP_SHARED, 4, off_t{4096}),
       head + "00000011, fildes=4, off=4096): flags includes MAP_FIXED\n"},
      {"fixed private noreserve",
       CALL("__abi_libc_mmap", mmap, addr, size_t{8192}, 3, MAP_FIXED | MAP_PRIVATE | MAP_NORESERVE, -1, off_t{0}),
       head + "00004012, fildes=-1, off=0): flags includes MAP_FIXED\n" + head +
           "00004012, fildes=-1, off=0): flags includes MAP_NORESERVE and MAP_PRIVATE\n"},
      {"a length past 2 GiB shows as it is",
       CALL("__abi_libc_mmap", mmap, addr, size_t{3} << 30, 3, MAP_FIXED | MAP_SHARED, 4, off_t{0}),
       "mmap(addr=0x1000, len=3221225472, prot=00000003, flags=00000011, fildes=4, off=0): flags includes "
       "MAP_FIXED\n"},
      {"shmat null", CALL("__abi_libc_shmat", shmat, 7, nullptr, SHM_RND), ""},
      {"shmat address", CALL("__abi_libc_shmat", shmat, 7, addr, SHM_RDONLY),
       "shmat(shmid=7, shmaddr=0x1000, shmflg=00001000): shmaddr is not (void *) 0\n"},
  });
}

TEST(ProbesSignals, SigactionAndSignal) {
  static struct sigaction ignore = {}, handled = {}, restarting = {};
  // Its flags are zero and so lack SA_RESTART, yet no report is expected: the flag matters only
  // when a handler is installed.
  ignore.sa_handler = SIG_IGN;
  handled.sa_handler = handler;
  // Another flag is set so that the case tests for the SA_RESTART bit and not merely for empty
  // flags.
  handled.sa_flags = SA_SIGINFO;
  restarting.sa_handler = handler;
  restarting.sa_flags = SA_RESTART;
  char disp[64];
  // The handler's address is known only at run time, so the expected text is built with the C
  // library's %p.
  snprintf(disp, sizeof disp, "%p", reinterpret_cast<void*>(&handler));
  // An act at address 8 is not null but cannot be read; the probe must stay silent and still hand
  // the call on. The printed numbers are SIGINT as 2 and SIGTERM as 15. A disposition of 2 counts
  // as a handler, being neither SIG_DFL (0) nor SIG_IGN (1).
  run_cases({
      {"null act", CALL("__abi_libc_sigaction", sigaction, SIGINT, nullptr, nullptr), ""},
      {"act unmapped",
       CALL("__abi_libc_sigaction", sigaction, SIGINT, reinterpret_cast<const struct sigaction*>(8), nullptr), ""},
      {"ignored", CALL("__abi_libc_sigaction", sigaction, SIGINT, &ignore, nullptr), ""},
      {"handler without SA_RESTART", CALL("__abi_libc_sigaction", sigaction, SIGINT, &handled, nullptr),
       "sigaction(sig=2, act, oact): act->sa_flags does not include SA_RESTART\n"},
      {"handler with SA_RESTART", CALL("__abi_libc_sigaction", sigaction, SIGINT, &restarting, nullptr), ""},
      {"signal default", CALL("__abi_libc_signal", signal, SIGTERM, SIG_DFL), ""},
      {"signal ignore", CALL("__abi_libc_signal", signal, SIGTERM, SIG_IGN), ""},
      {"signal handler", CALL("__abi_libc_signal", signal, SIGTERM, &handler),
       "signal(sig=15, disp=" + std::string(disp) + "): disp is not SIG_IGN or SIG_DFL\n"},
      {"signal 2", CALL("__abi_libc_signal", signal, SIGTERM, reinterpret_cast<sighandler_t>(2)),
       "signal(sig=15, disp=0x2): disp is not SIG_IGN or SIG_DFL\n"},
  });
}

TEST(ProbesThreads, ThrCreateNeedsBothFlags) {
  const char* entry = "__abi_libthread_thr_create";
  // Each flag alone is silent; 0x43 holds both bits and is reported. The arguments not judged
  // appear in the line by name, without values.
  run_cases({
      {"bound", CALL(entry, thr_create, nullptr, size_t{0}, nullptr, nullptr, long{THR_BOUND}, nullptr), ""},
      {"new lwp", CALL(entry, thr_create, nullptr, size_t{0}, nullptr, nullptr, long{THR_NEW_LWP}, nullptr), ""},
      {"both", CALL(entry, thr_create, nullptr, size_t{0}, nullptr, nullptr, long{0x43}, nullptr),
       "thr_create(stack_base, stack_size, start_func, arg, flags=00000043, new_thread_ID): flags include THR_BOUND "
       "and THR_NEW_LWP\n"},
  });
}

TEST(ProbesControl, FcntlUadminAndKernelAccess) {
  // The argument is wider than 32 bits, so the comparison inside call_bound fails if the probe
  // cuts it on the way to the real function. The report shows only the word arg, never this value.
  for (int cmd : {0, 4, 9, 14, 24, 35, 41}) EXPECT_EQ(fcntl_call(3, cmd, 0x123456789abcUL), "") << cmd;
  for (int cmd : {5, 13, 42, -1, 1000})
    EXPECT_EQ(fcntl_call(3, cmd, 0x123456789abcUL),
              "fcntl(fildes=3, cmd=" + std::to_string(cmd) + ", arg): unknown cmd\n");
  // The accepted commands are tried at 1 and 4 and the refused ones just outside, at 0 and 5. mdep
  // is printed as a signed number: the uintptr_t made from -7 must come out as -7.
  run_cases({
      {"uadmin 1", CALL("__abi_libc_uadmin", uadmin, 1, 2, uintptr_t{3}), ""},
      {"uadmin 4", CALL("__abi_libc_uadmin", uadmin, 4, 0, uintptr_t{0}), ""},
      {"uadmin 0", CALL("__abi_libc_uadmin", uadmin, 0, 2, uintptr_t{3}),
       "uadmin(cmd=0, fcn=2, mdep=3): unknown cmd\n"},
      {"uadmin 5", CALL("__abi_libc_uadmin", uadmin, 5, -1, static_cast<uintptr_t>(-7)),
       "uadmin(cmd=5, fcn=-1, mdep=-7): unknown cmd\n"},
      {"kvm_open", CALL("__abi_libkvm_kvm_open", kvm_open, nullptr, nullptr, nullptr, 0, nullptr),
       "kvm_open(namelist, corefile, swapfile, flag, errstr): access of kernel virtual memory\n"},
  });
  // Bound directly, since call_bound clears fake before the call and returns only the text,
  // leaving no way to set or check a result. The pointer 0x5000 is compared but never followed.
  auto kstat = probes_library().bind<decltype(&::kstat_open)>("__abi_libkstat_kstat_open");
  fake = {};
  fake.result = 0x5000;
  captured_output out;
  // Three calls must give three lines: the report is not limited to the first use.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kstat(), reinterpret_cast<kstat_ctl_t*>(0x5000));
  EXPECT_EQ(fake.calls, 3);
  const std::string line = "kstat_open(void): access to kernel statistics facility\n";
  EXPECT_EQ(out.text(), line + line + line);
}
}  // namespace
