// What every probe shares: the binding, the hand-over, errno and the stream.
#include <fcntl.h>
#include <sys/stat.h>

#include "elf_info.h"
#include "probe_host.h"

namespace {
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
  EXPECT_EQ(probe("/etc/no/such/file", nullptr), -1);
  EXPECT_EQ(errno, EACCES);
  // A succeeding real call: the caller's errno, although realpath failed inside.
  fake = {};
  errno = 1234;
  EXPECT_EQ(probe("/etc/no/such/file", nullptr), 0);
  EXPECT_EQ(errno, 1234);
  EXPECT_EQ(out.text(), "stat: suspect stat of /etc/no/such/file\nstat: suspect stat of /etc/no/such/file\n");
}

TEST(ProbesFrame, RebindingTakesEffectAtTheNextCall) {
  const plugin& library = probes_library();
  auto first = library.bind<decltype(&::stat)>("__abi_libc_stat");
  auto second = library.bind<decltype(&::stat)>("__abi_libc_stat", &second_real_stat, 7);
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
  const std::set<std::string> expected = {
      "__abi_libc_open", "__abi_libc_creat", "__abi_libc_fopen", "__abi_libc_freopen", "__abi_libc_opendir",
      "__abi_libc_stat", "__abi_libc_lstat", "__abi_libc_mknod", "__abi_libc_mkdir", "__abi_libc_rmdir",
      "__abi_libc_chmod", "__abi_libc_fchmod", "__abi_libc_chown", "__abi_libc_lchown", "__abi_libc_mkfifo",
      "__abi_libc_unlink", "__abi_libc_remove", "__abi_libc_link", "__abi_libc_symlink", "__abi_libc_acl",
      "__abi_libc_ftw", "__abi_libc_nftw", "__abi_libc_statvfs", "__abi_libc_truncate", "__abi_libc_umask",
      "__abi_libc_execv", "__abi_libc__execv", "__abi_libc_execve", "__abi_libc__execve", "__abi_libc_open64",
      "__abi_libc_creat64", "__abi_libc_fopen64", "__abi_libc_freopen64", "__abi_libc_stat64",
      "__abi_libc_lstat64", "__abi_libc_ftw64", "__abi_libc_nftw64", "__abi_libc_statvfs64",
      "__abi_libc_truncate64", "__abi_libc_mmap", "__abi_libc_shmat", "__abi_libc_sigaction", "__abi_libc_ioctl",
      "__abi_libc_fcntl", "__abi_libc_uadmin", "__abi_libc_signal", "__abi_libdl_dlopen", "__abi_libdl_dlmopen",
      "__abi_libsocket_socket", "__abi_libsocket_bind", "__abi_libsocket_connect", "__abi_libsocket_sendto",
      "__abi_libxnet___xnet_socket", "__abi_libxnet___xnet_bind", "__abi_libxnet___xnet_connect",
      "__abi_libxnet___xnet_sendto", "__abi_libnsl_t_bind", "__abi_libnsl__xti_bind", "__abi_libnsl_t_accept",
      "__abi_libnsl__xti_accept", "__abi_libnsl__xti_xns5_accept", "__abi_libnsl_t_connect",
      "__abi_libnsl__xti_connect", "__abi_libnsl_t_snddis", "__abi_libnsl__xti_snddis", "__abi_libnsl_t_sndudata",
      "__abi_libnsl__xti_sndudata", "__abi_libnsl_t_sndvudata", "__abi_libnsl__xti_sndvudata",
      "__abi_libthread_thr_create", "__abi_libkstat_kstat_open", "__abi_libkvm_kvm_open", "isvalidpath",
      "invalid_open_paths", "invalid_exec_paths"};
  ASSERT_EQ(expected.size(), 72u + 3u);
  EXPECT_EQ(defined_dynamic_symbols(PROBES_LIB), expected);
  EXPECT_EQ(needed_libraries(PROBES_LIB), std::set<std::string>{"libc.so.6"});
}
}  // namespace
