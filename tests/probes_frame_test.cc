// What every probe shares: the binding, the hand-over, errno and the stream.
#include <fcntl.h>
#include <sys/stat.h>

#include "elf_info.h"
#include "probe_host.h"

namespace {
// Checks the behaviour around a probe's own judgement: what the caller gets back, which real
// function is called and which stream gets the report. The last test reads the built library
// instead and compares its exported names and needed libraries with fixed lists. A binding lives
// in the library and outlasts the test that made it, so each test binds its entry again before
// calling.
int second_real_calls = 0;
int second_real_stat(const char*, struct stat*) {
  ++second_real_calls;
  return 42;
}

TEST(ProbesFrame, ResultAndErrnoOfTheRealFunctionReachTheCaller) {
  auto probe = probes_library().bind<decltype(&::stat)>("__abi_libc_stat");
  captured_output out;
  // A failing real call: its result and errno, whatever the probe did.
  fake = {};
  fake.result = static_cast<uint64_t>(-1);
  fake.err = EACCES;
  errno = 0;
  // The null stat buffer is harmless because the fake only records its arguments.
  EXPECT_EQ(probe("/etc/no/such/file", nullptr), -1);
  EXPECT_EQ(errno, EACCES);
  // A succeeding real call: the caller's errno, although realpath failed inside.
  fake = {};
  // The fake leaves errno alone when err is 0, so any value other than 1234 afterwards would come
  // from the probe's own work.
  errno = 1234;
  EXPECT_EQ(probe("/etc/no/such/file", nullptr), 0);
  EXPECT_EQ(errno, 1234);
  EXPECT_EQ(out.text(), "stat: suspect stat of /etc/no/such/file\nstat: suspect stat of /etc/no/such/file\n");
}

TEST(ProbesFrame, RebindingTakesEffectAtTheNextCall) {
  const plugin& library = probes_library();
  auto first = library.bind<decltype(&::stat)>("__abi_libc_stat");
  auto second = library.bind<decltype(&::stat)>("__abi_libc_stat", &second_real_stat, 7);
  // Binding returns the same probe and only exchanges the function behind it, so a pointer
  // obtained earlier follows the new binding too.
  EXPECT_EQ(first, second);
  fake = {};
  second_real_calls = 0;
  EXPECT_EQ(second("/tmp", nullptr), 42);
  EXPECT_EQ(second_real_calls, 1);
  EXPECT_EQ(fake.calls, 0);
}

TEST(ProbesFrame, EachReportGoesToTheCurrentStream) {
  auto probe = probes_library().bind<decltype(&::umask)>("__abi_libc_umask");
  std::string first, second;
  {
    // Each capture has its own scope: the first must end before the second starts, as its
    // destructor would otherwise point the stream back at stderr.
    captured_output out;
    probe(01000);
    first = out.text();
  }
  {
    captured_output out;
    probe(02000);
    second = out.text();
  }
  EXPECT_EQ(first, "umask(0001000): invalid mode\n");
  EXPECT_EQ(second, "umask(0002000): invalid mode\n");
}

TEST(ProbesLibrary, ExportsExactlyTheEntriesAndThePathTest) {
  // The list is expanded with PROBED giving one exported name and TRACED giving nothing, so only
  // probed functions are expected here.
  const std::set<std::string> expected = {
#define PROBED(library, name) "__abi_" #library "_" #name,
#define TRACED(library, name, type)
#include "watched_functions.def"
#undef PROBED
#undef TRACED
      "isvalidpath", "invalid_open_paths", "invalid_exec_paths"};
  // A set drops repeats, so a name listed twice would show up as a smaller count.
  ASSERT_EQ(expected.size(), 72u + 3u);
  EXPECT_EQ(defined_dynamic_symbols(PROBES_LIB), expected);
  EXPECT_EQ(needed_libraries(PROBES_LIB), std::set<std::string>{"libc.so.6"});
}
}  // namespace
