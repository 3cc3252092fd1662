// The call-trace interposers, through the test host.
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "elf_info.h"
#include "probe_host.h"
#include "run_program.h"
#include "tnf.h"

namespace {
// Turns a bare number into a typed pointer, to serve as a recognizable argument. The tests print
// or compare such pointers and never read through them. With a function type, as in
// at<void*(void*)>(0x30), it gives a function pointer.
template <typename T>
T* at(uintptr_t address) {
  return reinterpret_cast<T*>(address);
}

/// Binds entry to its fake with the flag, calls it, and returns the tail;
/// checks that the real function ran once with the arguments. The fake
/// returns result and sets errno to err when that is not 0.
template <typename F, typename... A>
std::string trace_with_errno(const char* entry, int flag, uint64_t result, int err, A... args) {
  F interposer = callecho_library().bind<F>(entry, &fake_function<F>::call, flag);
  // The records of the previous call are cleared before the result and errno are set, otherwise
  // the count of calls below would not start at zero.
  fake = {};
  fake.result = result;
  fake.err = err;
  // Only the calls into the host made from here on are recorded. The records stay after the
  // return, and several tests read host right after a trace.
  host = {};
  captured_output out;
  interposer(args...);
  EXPECT_EQ(fake.calls, 1) << entry;
  // Both sides are compared as plain words, so arguments of different types fit in one list.
  EXPECT_EQ(fake.args, words(args...)) << entry;
  return out.text();
}

// The same with an err of 0, so the fake leaves errno alone.
template <typename F, typename... A>
std::string trace(const char* entry, int flag, uint64_t result, A... args) {
  return trace_with_errno<F>(entry, flag, result, 0, args...);
}

// One function with fixed arguments, callable with either flag. The tail is expected both times,
// the type lines only with the flag set.
struct trace_case {
  const char* what;
  std::function<std::string(int flag)> call;
  std::string tail;
  std::string type_lines;  // added when the flag is set
};

// Builds the entry's name from the function's, and takes the signature from its declaration, so a
// case cannot disagree with the header. __VA_OPT__ adds the comma only when there are arguments:
// TRACE(fork, 0) becomes a call with "__abi_libtnfprobe_fork", flag and 0. The call is made when
// the lambda runs, not when the table is built.
#define TRACE(fn, result, ...) \
  [&](int flag) { return trace<decltype(&::fn)>("__abi_libtnfprobe_" #fn, flag, result __VA_OPT__(, ) __VA_ARGS__); }

TEST(Callecho, EveryFunctionsTailAndTypeLines) {
  static char text[] = "a string";
  // A tail starts at the first argument, without the function's name, and a void function ends at
  // the parenthesis. Numbers are shown in hex widened to 64 bits with their sign, so an index of
  // -2 reads 0xfffffffffffffffe, and a null string reads "<nil>". The number in a type line is the
  // pointer depth: size_t has 0, a pointer to pthread_t has 1.
  const std::vector<trace_case> cases = {
      {"__tnf_probe_alloc", TRACE(__tnf_probe_alloc, reinterpret_cast<uintptr_t>(text), size_t{0x40}),
       "size = 0x40) = \"a string\"\n", "  size = [size_t 0]\n  return = [char 1]\n"},
      {"__tnf_probe_notify", TRACE(__tnf_probe_notify, 0), ")\n", ""},
      {"_resume_ret", TRACE(_resume_ret, 0, at<void>(0xabc)), "arg1 = 0xabc)\n", "  arg1 = [void 1]\n"},
      {"fork1", TRACE(fork1, 0x1234), ") = 0x1234\n", "  return = [pid_t 0]\n"},
      {"fork", TRACE(fork, 0), ") = 0x0\n", "  return = [pid_t 0]\n"},
      {"pthread_create",
       TRACE(pthread_create, 0, at<pthread_t>(0x10), at<const pthread_attr_t>(0), at<void*(void*)>(0x30),
             at<void>(0x40)),
       "thread = 0x10, attr = 0x0, start_func = 0x30, arg3 = 0x40) = 0x0\n",
       "  thread = [pthread_t 1]\n  attr = [pthread_attr_t 1]\n  start_func = [void 2]\n  arg3 = [void 1]\n  return = "
       "[int 0]\n"},
      {"thr_create",
       TRACE(thr_create, 0, at<void>(0x1000), size_t{0x2000}, at<void*(void*)>(0x3000), at<void>(0), long{3},
             at<thread_t>(0x5000)),
       "stack_base = 0x1000, stack_size = 0x2000, start_func = 0x3000, arg = 0x0, flags = 0x3, new_thread_ID = "
       "0x5000) = 0x0\n",
       "  stack_base = [void 1]\n  stack_size = [size_t 0]\n  start_func = [void 2]\n  arg = [void 1]\n  flags = "
       "[long 0]\n  new_thread_ID = [thread_t 1]\n  return = [int 0]\n"},
      {"tnf_allocate", TRACE(tnf_allocate, 0x30, at<tnf_ops_t>(0x10), size_t{0x20}),
       "ops = 0x10, size = 0x20) = 0x30\n", "  ops = [tnf_ops_t 1]\n  size = [size_t 0]\n  return = [void 1]\n"},
      {"tnf_probe_debug", TRACE(tnf_probe_debug, 0, at<tnf_probe_setup_t>(0x77)), "set_p = 0x77)\n",
       "  set_p = [tnf_probe_setup_t 1]\n"},
      {"tnf_probe_get_arg_indexed",
       TRACE(tnf_probe_get_arg_indexed, 0x99, at<tnf_probe_control_t>(0x11), -2, at<void>(0x22)),
       "probe_p = 0x11, index = 0xfffffffffffffffe, buffer = 0x22) = 0x99\n",
       "  probe_p = [tnf_probe_control_t 1]\n  index = [int 0]\n  buffer = [void 1]\n  return = [void 1]\n"},
      {"tnf_probe_get_chars", TRACE(tnf_probe_get_chars, 0, at<void>(0x5)), "slot = 0x5) = \"<nil>\"\n",
       "  slot = [void 1]\n  return = [char 1]\n"},
      {"tnf_probe_get_num_args", TRACE(tnf_probe_get_num_args, 7, at<tnf_probe_control_t>(0x11)),
       "probe_p = 0x11) = 0x7\n", "  probe_p = [tnf_probe_control_t 1]\n  return = [int 0]\n"},
      {"tnf_probe_get_type_indexed", TRACE(tnf_probe_get_type_indexed, TNF_STRING, at<tnf_probe_control_t>(0x11), 3),
       "probe_p = 0x11, index = 0x3) = 0x7\n",
       "  probe_p = [tnf_probe_control_t 1]\n  index = [int 0]\n  return = [tnf_arg_kind_t 0]\n"},
      {"tnf_probe_get_value",
       TRACE(tnf_probe_get_value, reinterpret_cast<uintptr_t>(text), at<tnf_probe_control_t>(0x11),
             static_cast<char*>(nullptr), at<ulong_t>(0x88)),
       "probe_p = 0x11, attribute = \"<nil>\", size = 0x88) = \"a string\"\n",
       "  probe_p = [tnf_probe_control_t 1]\n  attribute = [char 1]\n  size = [ulong_t 1]\n  return = [char 1]\n"},
      {"tnf_process_disable", TRACE(tnf_process_disable, 0), ")\n", ""},
      {"tnf_process_enable", TRACE(tnf_process_enable, 0), ")\n", ""},
      {"tnf_thread_disable", TRACE(tnf_thread_disable, 0), ")\n", ""},
      {"tnf_thread_enable", TRACE(tnf_thread_enable, 0), ")\n", ""},
      {"tnf_trace_alloc",
       TRACE(tnf_trace_alloc, 0x44, at<tnf_ops_t>(0x1), at<tnf_probe_control_t>(0x2), at<tnf_probe_setup_t>(0x3)),
       "ops = 0x1, probe_p = 0x2, set_p = 0x3) = 0x44\n",
       "  ops = [tnf_ops_t 1]\n  probe_p = [tnf_probe_control_t 1]\n  set_p = [tnf_probe_setup_t 1]\n  return = [void "
       "1]\n"},
      {"tnf_trace_commit", TRACE(tnf_trace_commit, 0, at<tnf_probe_setup_t>(0x3)), "set_p = 0x3)\n",
       "  set_p = [tnf_probe_setup_t 1]\n"},
      {"tnf_trace_end", TRACE(tnf_trace_end, 0, at<tnf_probe_setup_t>(0x3)), "set_p = 0x3)\n",
       "  set_p = [tnf_probe_setup_t 1]\n"},
      {"tnf_trace_rollback", TRACE(tnf_trace_rollback, 0, at<tnf_probe_setup_t>(0x3)), "set_p = 0x3)\n",
       "  set_p = [tnf_probe_setup_t 1]\n"},
  };
  for (const trace_case& c : cases) {
    EXPECT_EQ(c.call(0), c.tail) << c.what;
    // The type lines follow the complete tail and do not change it.
    EXPECT_EQ(c.call(1), c.tail + c.type_lines) << c.what;
  }
}

TEST(Callecho, TypedValuesAreCopiesAtDepthZeroAndPointersAbove) {
  trace<decltype(&::thr_create)>("__abi_libtnfprobe_thr_create", 1, 0x2a, at<void>(0x1000), size_t{0x2000},
                                 at<void*(void*)>(0x3000), at<void>(0), long{-3}, at<thread_t>(0x5000));
  // Six arguments and the returned value, in that order.
  ASSERT_EQ(host.typed.size(), 7u);
  // A pointer argument is handed over as it is.
  EXPECT_EQ(host.typed[0].value, at<void>(0x1000));
  // A value of depth 0 is handed over by the address of a copy, so what counts is the contents
  // found there and not the address.
  EXPECT_EQ(host.typed[1].contents, 0x2000u);
  EXPECT_EQ(host.typed[2].value, at<void>(0x3000));
  EXPECT_EQ(host.typed[3].value, nullptr);
  // The negative long keeps its sign when widened to 64 bits.
  EXPECT_EQ(host.typed[4].contents, static_cast<uint64_t>(-3));
  EXPECT_EQ(host.typed[5].value, at<void>(0x5000));
  EXPECT_EQ(host.typed[6].contents, 0x2au);

  // A null string goes to the type line as it is.
  trace<decltype(&::tnf_probe_get_chars)>("__abi_libtnfprobe_tnf_probe_get_chars", 1, 0, at<void>(0x5));
  // The second trace cleared the seven earlier records, which leaves the slot and the returned
  // string.
  ASSERT_EQ(host.typed.size(), 2u);
  EXPECT_EQ(host.typed[1].value, nullptr);
}

TEST(Callecho, FailureTextForForkAndPthreadCreateOnly) {
  // The message is taken from strerror, so the test does not depend on the wording of the C
  // library.
  const std::string eagain = " errno = " + std::to_string(EAGAIN) + " (" + strerror(EAGAIN) + ")\n";
  const std::string eperm = " errno = " + std::to_string(EPERM) + " (" + strerror(EPERM) + ")\n";
  // The value fork returns on failure, as the 64-bit word that the tail prints.
  const uint64_t minus_one = static_cast<uint64_t>(-1);
  EXPECT_EQ(trace_with_errno<decltype(&::fork)>("__abi_libtnfprobe_fork", 0, minus_one, EAGAIN),
            ") = 0xffffffffffffffff" + eagain);
  // The errno of the failed call outlives the printing of the tail, so the caller can still test
  // it.
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(trace_with_errno<decltype(&::fork1)>("__abi_libtnfprobe_fork1", 0, minus_one, EAGAIN),
            ") = 0xffffffffffffffff" + eagain);
  // The errno read after the call is shown, not the number returned.
  EXPECT_EQ(trace_with_errno<decltype(&::pthread_create)>("__abi_libtnfprobe_pthread_create", 0, EINVAL, EPERM,
                                                          at<pthread_t>(0x10), at<const pthread_attr_t>(0),
                                                          at<void*(void*)>(0), at<void>(0)),
            "thread = 0x10, attr = 0x0, start_func = 0x0, arg3 = 0x0) = 0x16" + eperm);
  // Other functions never add it.
  EXPECT_EQ(trace_with_errno<decltype(&::tnf_probe_get_num_args)>("__abi_libtnfprobe_tnf_probe_get_num_args", 0,
                                                                  minus_one, EAGAIN, at<tnf_probe_control_t>(0)),
            "probe_p = 0x0) = 0xffffffffffffffff\n");
  // A successful fork shows no errno text even when errno was set.
  EXPECT_EQ(trace_with_errno<decltype(&::fork)>("__abi_libtnfprobe_fork", 0, 77, EAGAIN), ") = 0x4d\n");
}

TEST(Callecho, ErrnoTheCallerSees) {
  // The host's output calls leave errno at 999; the caller never sees that.
  for (int err_of_real : {0, ENOMEM}) {
    auto interposer = callecho_library().bind<decltype(&::tnf_allocate)>(
        "__abi_libtnfprobe_tnf_allocate", &fake_function<decltype(&::tnf_allocate)>::call, 1);
    fake = {};
    fake.err = err_of_real;
    host = {};
    // This must follow the reset of host, which would clear it.
    host.errno_after_output = 999;
    captured_output out;
    // Set last before the call, because preparing the capture may itself change errno. No fake
    // here sets 1234, so finding it afterwards shows that the caller's own value was kept.
    errno = 1234;
    interposer(at<tnf_ops_t>(1), 2);
    // A real call that fails passes on its ENOMEM; one that leaves errno alone gives the caller
    // back 1234. In neither case may 999 come through.
    EXPECT_EQ(errno, err_of_real ? err_of_real : 1234);
    EXPECT_EQ(host.errno_lookups, 4);
  }
}

TEST(Callecho, LockedOnceAroundTheOutputAfterTheRealCall) {
  std::string tail =
      trace<decltype(&::tnf_allocate)>("__abi_libtnfprobe_tnf_allocate", 1, 0x30, at<tnf_ops_t>(0x10), size_t{0x20});
  // The real call runs before the lock is taken, so a slow or blocking function does not hold up
  // the output of other threads. The three prtype events are ops, size and the returned pointer.
  EXPECT_EQ(host.events, (std::vector<std::string>{"real", "lock", "prtype", "prtype", "prtype", "unlock"}));
  ASSERT_EQ(host.lock_areas.size(), 1u);
  ASSERT_EQ(host.unlock_areas.size(), 1u);
  // Lock and unlock must name the same area, or the lock would stay held.
  EXPECT_EQ(host.lock_areas[0], host.unlock_areas[0]);
  // Nothing is written before the lock, and at the unlock the whole text is out, type lines
  // included, so no part of it can mix with another thread's output.
  EXPECT_EQ(host.output_at_lock, 0);
  EXPECT_EQ(host.output_at_unlock, static_cast<long>(tail.size()));
}

TEST(Callecho, StringsAreCutAtTheHostsPrecision) {
  static char text[] = "abcdefgh";
  // This setting is shared by all the tests, so it is put back to 32 as soon as the trace is done.
  abi_strpsz = 4;
  std::string tail = trace<decltype(&::tnf_probe_get_chars)>("__abi_libtnfprobe_tnf_probe_get_chars", 0,
                                                             reinterpret_cast<uintptr_t>(text), at<void>(0x5));
  abi_strpsz = 32;
  // The cut leaves no mark, and the closing quote is still written.
  EXPECT_EQ(tail, "slot = 0x5) = \"abcd\"\n");
}

TEST(Callecho, ARealForkWritesInBothProcesses) {
  // The real fork is bound here instead of a fake, so both processes return through the
  // interposer.
  auto traced_fork = callecho_library().bind<decltype(&::fork)>("__abi_libtnfprobe_fork", &::fork, 0);
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  FILE* previous = __abi_outfile;
  __abi_outfile = file;
  // Text still waiting in a stream would be copied into the child by fork and could be written
  // twice.
  fflush(nullptr);
  pid_t child = traced_fork();
  if (child == 0) {
    // The child has its own copy of the stream's buffer, and _exit does not flush it, so without
    // this its line would be lost. _exit also keeps the child from running the exit handlers and
    // the remaining tests.
    fflush(file);
    _exit(0);
  }
  fflush(file);
  int status = 0;
  // The child must have finished before the file is read, or its line might not be there yet. Both
  // processes share one file position, so neither line overwrites the other.
  waitpid(child, &status, 0);
  __abi_outfile = previous;
  rewind(file);
  char buffer[256] = {};
  size_t n = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  std::string written(buffer, n);
  char parent_line[64];
  // The parent's line shows the child's process number in hex: a child 4660 gives ") = 0x1234".
  snprintf(parent_line, sizeof parent_line, ") = 0x%lx\n", static_cast<unsigned long>(child));
  // The two lines may come in either order, so each is searched for.
  EXPECT_NE(written.find(") = 0x0\n"), std::string::npos) << written;
  EXPECT_NE(written.find(parent_line), std::string::npos) << written;
  // The total length proves that each line was written once and nothing else with them.
  EXPECT_EQ(written.size(), strlen(") = 0x0\n") + strlen(parent_line));
}

// The body of a thread that ends itself through the interposer. It needs a thread of its own,
// since the real pthread_exit would otherwise end the test's thread. The entry's name comes in as
// the thread's argument, and pthread_exit stands behind thr_exit as well.
void* exit_through(void* entry) {
  using exit_fn = void (*)(void*);
  auto interposer = callecho_library().bind<exit_fn>(static_cast<const char*>(entry), &::pthread_exit, 1);
  interposer(nullptr);
  return nullptr;
}

TEST(Callecho, ThreadExitsWriteNothing) {
  for (const char* entry : {"__abi_libtnfprobe_pthread_exit", "__abi_libtnfprobe_thr_exit"}) {
    captured_output out;
    host = {};
    pthread_t thread;
    // The cast only satisfies the parameter type of pthread_create; the thread does not write to
    // the name.
    ASSERT_EQ(pthread_create(&thread, nullptr, exit_through, const_cast<char*>(entry)), 0);
    // After the join the thread is gone, so anything it wrote or recorded is there to be checked.
    pthread_join(thread, nullptr);
    EXPECT_EQ(out.text(), "") << entry;
    // Not even a lock is taken, although the flag asks for type lines.
    EXPECT_TRUE(host.events.empty()) << entry;
  }
}

TEST(CallechoLibrary, ExportsTheEntriesInOneVersionAndNeedsNothing) {
  // The names come from the same list of functions, where PROBED entries expand to nothing and
  // TRACED ones to the exported name. "@@" marks the default version of a symbol.
  const std::set<std::string> expected = {
#define PROBED(library, name)
#define TRACED(library, name, type) "__abi_" #library "_" #name "@@ZOARabi_1.1",
#include "watched_functions.def"
#undef PROBED
#undef TRACED
  };
  // A fixed count notices an entry lost from the list or given twice, since a set keeps one of
  // each. The 24 are the 22 functions of the table of tails and the two thread exits.
  ASSERT_EQ(expected.size(), 24u);
  // The sets must be equal, so an extra exported symbol fails as much as an absent one.
  EXPECT_EQ(defined_dynamic_symbols(CALLECHO_LIB), expected);
  // Not even the C library may be listed as needed.
  EXPECT_TRUE(needed_libraries(CALLECHO_LIB).empty());
}

TEST(CallechoLibrary, CarriesADescriptionOfEveryTypeItNames) {
  // readelf prints the debug information as text, with each name at the end of its line.
  const std::string info = run_program("/usr/bin/readelf", {"--debug-dump=info", CALLECHO_LIB}).out;
  // The colon before a name and the line end after it make the match exact: "long int" does not
  // count as "int".
  for (const char* type : {"char", "int", "long int", "pid_t", "pthread_attr_t", "pthread_t", "size_t", "thread_t",
                           "tnf_arg_kind_t", "tnf_ops_t", "tnf_probe_control_t", "tnf_probe_setup_t", "ulong_t"})
    EXPECT_NE(info.find(std::string(": ") + type + "\n"), std::string::npos) << type;
}
}  // namespace
