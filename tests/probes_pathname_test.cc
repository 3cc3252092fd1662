// The file-system, exec and dynamic-loading probes, through the test host.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "probe_host.h"
#include "run_program.h"
#include "system_calls.h"

extern "C" {
// Calls the probe library's entry points by exported name and compares what they report with the
// text expected for a given path, mode or pair of links. CALL and open_call build the calls, and
// run_cases takes them as rows of label, call and expected report, where an empty report means the
// probe stays silent. The last test goes past the probes and hands isvalidpath the two exported
// tables directly, so the matching rules can be checked apart from the messages. PathRules and
// that last test change the working directory of the whole process and have to put it back for
// whatever runs after them.
struct invalid_path_t_ {
  // A null prefix marks the end of a table; the loops over the rows stop on it.
  const char* prefix;
  // Length of prefix in bytes without its terminating null, kept equal to strlen(prefix) by the
  // last test. The tables are read straight out of the library, so the order and types of these
  // two fields must match its own.
  size_t length;
};
}

namespace {
using isvalidpath_fn = int (*)(const char*, const invalid_path_t_*);

// Builds the exported name from the function's own name, so CALL(creat, ...) looks up
// "__abi_libc_creat" and takes its signature from creat. The result is a callable that makes the
// call when invoked, as the direct use with a trailing () in PathRules shows. The dlopen and
// dlmopen probes carry the prefix __abi_libdl_ instead and so go through probe_call by hand.
#define CALL(fn, ...) PROBE_CALL("__abi_libc_" #fn, fn, __VA_ARGS__)

// open takes its mode as a variadic argument, so CALL cannot express both forms. With with_mode
// false the mode is left out of the call altogether and the value given for it is ignored, which
// is how a caller without O_CREAT or O_TMPFILE calls open.
std::string open_call(const char* entry, const char* path, int flags, unsigned mode, bool with_mode) {
  return with_mode ? variadic_call(entry, &fake_open, path, flags, mode)
                   : variadic_call(entry, &fake_open, path, flags);
}

// One prohibited path goes through the probes in turn, which pins the exact wording of their
// messages. The name in a message is not simply the entry's name: _execv reports as "exec[lv]p"
// and _execve as "exec", while the 64-bit variants report under their own names. The last rows
// need lambdas because their entries are variadic or live under the libdl prefix.
TEST(ProbesPathname, EveryProbeReportsAProhibitedPath) {
  const char* const e = "/etc/newfile";
  run_cases({
      {"creat", CALL(creat, e, mode_t{0644}), "creat: suspect create of /etc/newfile\n"},
      {"creat64", CALL(creat64, e, mode_t{0644}), "creat64: suspect create of /etc/newfile\n"},
      {"fopen", CALL(fopen, e, "r"), "fopen: suspect open of /etc/newfile\n"},
      {"fopen64", CALL(fopen64, e, "r"), "fopen64: suspect open of /etc/newfile\n"},
      {"freopen", CALL(freopen, e, "r", stdin), "freopen: suspect open of /etc/newfile\n"},
      {"freopen64", CALL(freopen64, e, "r", stdin), "freopen64: suspect open of /etc/newfile\n"},
      {"opendir", CALL(opendir, e), "opendir: suspect open of directory /etc/newfile\n"},
      {"stat", CALL(stat, e, nullptr), "stat: suspect stat of /etc/newfile\n"},
      {"stat64", CALL(stat64, e, nullptr), "stat64: suspect stat of /etc/newfile\n"},
      {"lstat", CALL(lstat, e, nullptr), "lstat: suspect stat of /etc/newfile\n"},
      {"lstat64", CALL(lstat64, e, nullptr), "lstat64: suspect stat of /etc/newfile\n"},
      {"mknod", CALL(mknod, e, mode_t{0644}, dev_t{7}), "mknod: suspect mknod of /etc/newfile\n"},
      {"mkdir", CALL(mkdir, e, mode_t{0755}), "mkdir: suspect mkdir of /etc/newfile\n"},
      {"rmdir", CALL(rmdir, e), "rmdir: suspect rmdir of /etc/newfile\n"},
      {"chmod", CALL(chmod, e, mode_t{0644}), "chmod: suspect chmod of /etc/newfile\n"},
      {"chown", CALL(chown, e, uid_t{1}, gid_t{2}), "chown: suspect chown of /etc/newfile\n"},
      {"lchown", CALL(lchown, e, uid_t{1}, gid_t{2}), "lchown: suspect chown of /etc/newfile\n"},
      {"mkfifo", CALL(mkfifo, e, mode_t{0600}), "mkfifo: suspect mkfifo of /etc/newfile\n"},
      {"unlink", CALL(unlink, e), "unlink: suspect unlink of /etc/newfile\n"},
      {"remove", CALL(remove, e), "remove: suspect remove of /etc/newfile\n"},
      {"acl", CALL(acl, e, 1, 2, nullptr), "acl: suspect acl action on /etc/newfile\n"},
      {"ftw", CALL(ftw, e, nullptr, 3), "ftw: suspect ftw at /etc/newfile\n"},
      {"ftw64", CALL(ftw64, e, nullptr, 3), "ftw64: suspect ftw at /etc/newfile\n"},
      {"nftw", CALL(nftw, e, nullptr, 3, FTW_PHYS), "nftw: suspect nftw at /etc/newfile\n"},
      {"nftw64", CALL(nftw64, e, nullptr, 3, FTW_PHYS), "nftw64: suspect nftw at /etc/newfile\n"},
      {"statvfs", CALL(statvfs, e, nullptr), "statvfs: suspect statvfs on /etc/newfile\n"},
      {"statvfs64", CALL(statvfs64, e, nullptr), "statvfs64: suspect statvfs on /etc/newfile\n"},
      {"truncate", CALL(truncate, e, off_t{9}), "truncate: suspect truncate on /etc/newfile\n"},
      {"truncate64", CALL(truncate64, e, off64_t{9}), "truncate64: suspect truncate on /etc/newfile\n"},
      {"execv", CALL(execv, "/sbin/x", nullptr), "execv: suspect exec of /sbin/x in prohibited directory\n"},
      {"_execv", CALL(_execv, "/sbin/x", nullptr), "exec[lv]p: suspect exec of /sbin/x in prohibited directory\n"},
      {"execve", CALL(execve, "/sbin/x", nullptr, nullptr),
       "execve: suspect exec of /sbin/x in prohibited directory\n"},
      {"_execve", CALL(_execve, "/sbin/x", nullptr, nullptr),
       "exec: suspect exec of /sbin/x in prohibited directory\n"},
      {"dlopen", [] { return probe_call<decltype(&::dlopen)>("__abi_libdl_dlopen", "/etc/x.so", RTLD_NOW); },
       "dlopen: suspect open of /etc/x.so\n"},
      {"dlmopen",
       [] { return probe_call<decltype(&::dlmopen)>("__abi_libdl_dlmopen", Lmid_t{LM_ID_NEWLM}, "/etc/x.so", 1); },
       "dlmopen: suspect open of /etc/x.so\n"},
      {"open", [] { return open_call("__abi_libc_open", "/etc/passwd", O_RDONLY, 0, false); },
       "open: suspect open of /etc/passwd\n"},
      {"open64", [] { return open_call("__abi_libc_open64", "/etc/passwd", O_RDONLY, 0, false); },
       "open64: suspect open of /etc/passwd\n"},
  });
}

// A mode with bits outside the accepted mask is reported after any complaint about the path, so a
// call wrong in both ways yields two lines in that order. The mask depends on the call: fchmod
// accepts 07777 and creat accepts 04755, but umask accepts 0777 and reports 01022. For open the
// flags matter too: 0100644 is reported with O_CREAT | O_WRONLY, whose flags print as 0x40 + 0x1 =
// 0x00000041, but not with O_CREAT | O_EXCL, and O_TMPFILE lets 0100600 through.
TEST(ProbesPathname, ModesAreJudgedAgainstTheirMasks) {
  run_cases({
      {"open O_CREAT, bad mode",
       [] { return open_call("__abi_libc_open", "/etc/newfile", O_CREAT | O_WRONLY, 0100644, true); },
       "open: suspect open of /etc/newfile\nopen(path=/etc/newfile, oflag=0x00000041, mode=0100644): invalid mode\n"},
      {"open O_CREAT|O_EXCL",
       [] { return open_call("__abi_libc_open", "/etc/newfile", O_CREAT | O_EXCL, 0100644, true); },
       "open: suspect open of /etc/newfile\n"},
      {"open acceptable", [] { return open_call("__abi_libc_open", "/tmp/newfile", O_CREAT | O_WRONLY, 0644, true); },
       ""},
      {"open O_TMPFILE hands on its mode",
       [] { return open_call("__abi_libc_open", "/tmp", O_TMPFILE | O_RDWR, 0100600, true); }, ""},
      {"open64 bad mode", [] { return open_call("__abi_libc_open64", "/tmp/x", O_CREAT, 0100644, true); },
       "open64(path=/tmp/x, mode=0100644): invalid mode\n"},
      {"creat set-user-ID", CALL(creat, "/tmp/x", mode_t{04755}), ""},
      {"creat type bit", CALL(creat, "/tmp/x", mode_t{010644}), "creat(path=/tmp/x, mode=0010644): invalid mode\n"},
      {"creat64 type bit", CALL(creat64, "/tmp/x", mode_t{0170000}),
       "creat64(path=/tmp/x, mode=0170000): invalid mode\n"},
      {"mknod fifo", CALL(mknod, "/tmp/fifo", mode_t{S_IFIFO | 0644}, dev_t{0}),
       "mknod(path=/tmp/fifo, mode=0010644, dev): invalid mode\n"},
      {"mkdir", CALL(mkdir, "/tmp/d", mode_t{017777}), "mkdir(path=/tmp/d, mode=0017777): invalid mode\n"},
      {"chmod path and mode, in order", CALL(chmod, "/etc/passwd", mode_t{0100644}),
       "chmod: suspect chmod of /etc/passwd\nchmod(path=/etc/passwd, mode=0100644): invalid mode\n"},
      {"mkfifo", CALL(mkfifo, "/tmp/f", mode_t{0x10000}), "mkfifo(path=/tmp/f, mode=0200000): invalid mode\n"},
      {"fchmod", CALL(fchmod, 3, mode_t{0100755}), "fchmod(fildes=3, mode=0100755): invalid mode\n"},
      {"fchmod acceptable", CALL(fchmod, 3, mode_t{07777}), ""},
      {"umask 0777", CALL(umask, mode_t{0777}), ""},
      {"umask 01022", CALL(umask, mode_t{01022}), "umask(0001022): invalid mode\n"},
  });
}

// A path the caller cannot read is the bare call's EFAULT: the probe reads
// nothing and reports nothing, whatever else is wrong with the call.
TEST(ProbesPathname, UnreadablePathsAreHandedOnUnread) {
  // Address 8 lies in the lowest page, which Linux normally leaves unmapped. It is not null, so it
  // gets past a plain null check and reaches whatever the probe does before reading a path.
  const char* const unmapped = reinterpret_cast<const char*>(8);
  // Several rows pair the bad pointer with a mode that is reported for a readable path, so an
  // empty report proves that the mode check is skipped as well.
  run_cases({
      {"open with a bad mode", [&] { return open_call("__abi_libc_open", unmapped, O_CREAT, 0100644, true); }, ""},
      {"open64 with a bad mode", [&] { return open_call("__abi_libc_open64", unmapped, O_CREAT, 0100644, true); }, ""},
      {"creat with a bad mode", CALL(creat, unmapped, mode_t{010644}), ""},
      {"chmod", CALL(chmod, unmapped, mode_t{0100644}), ""},
      {"stat", CALL(stat, unmapped, nullptr), ""},
      {"link", CALL(link, unmapped, unmapped), ""},
      {"execve", CALL(execve, unmapped, nullptr, nullptr), ""},
  });
}

// Covers how a path is judged beyond a plain match: link and symlink report only when both ends
// are prohibited, null and empty paths pass, and prefixes are compared by characters rather than
// by path components, so /etc also catches /etcetera. A symbolic link is followed, yet the message
// shows the path as the caller wrote it. Exec calls use a stricter table for /usr/lib than open
// does, where libc.so.1 passes and sendmail does not.
TEST(ProbesPathname, PathRules) {
  scratch_dir dir;
  std::filesystem::create_symlink("/var/spool", dir / "spool_link");
  std::filesystem::create_symlink("/etc/passwd", dir / "passwd_link");
  // This link must sit under /dev/ itself, outside the scratch directory, because that prefix is
  // what exempts it from being resolved. The process id keeps parallel runs from colliding on the
  // name.
  std::filesystem::create_symlink("/etc", "/dev/shm/portkit_etc_link." + std::to_string(getpid()));
  std::string dev_link = "/dev/shm/portkit_etc_link." + std::to_string(getpid()) + "/passwd";
  std::filesystem::path cwd = std::filesystem::current_path();
  // The relative rows, spool_link and no/such/dir, are looked up from here, so the change has to
  // come before run_cases.
  std::filesystem::current_path(dir.path());
  run_cases({
      {"link, one end prohibited", CALL(link, "/etc/passwd", "/tmp/x"), ""},
      {"link, both ends", CALL(link, "/etc/passwd", "/etc/passwd.bak"),
       "link: suspect link of /etc/passwd to /etc/passwd.bak\n"},
      {"link, only the second", CALL(link, "/tmp/x", "/etc/passwd"), ""},
      {"symlink, both ends", CALL(symlink, "/etc/a", "/sbin/b"), "symlink: suspect symlink of /etc/a to /sbin/b\n"},
      {"null dlopen", [] { return probe_call<decltype(&::dlopen)>("__abi_libdl_dlopen", nullptr, RTLD_NOW); }, ""},
      {"null freopen", CALL(freopen, nullptr, "r", stdin), ""},
      {"null stat", CALL(stat, nullptr, nullptr), ""},
      {"empty path", CALL(stat, "", nullptr), ""},
      {"/dev/null", CALL(stat, "/dev/null", nullptr), ""},
      {"/dev/tty", CALL(stat, "/dev/tty", nullptr), ""},
      {"/dev/stdout is not resolved", CALL(stat, "/dev/stdout", nullptr), ""},
      {"/dev/tcp", CALL(stat, "/dev/tcp", nullptr), "stat: suspect stat of /dev/tcp\n"},
      {"row /dev/sp", CALL(stat, "/dev/spanner", nullptr), "stat: suspect stat of /dev/spanner\n"},
      {"/etcetera", CALL(stat, "/etcetera", nullptr), "stat: suspect stat of /etcetera\n"},
      {"libc.so.1", CALL(stat, "/usr/lib/libc.so.1", nullptr), ""},
      {"row /usr/lib/libp", CALL(stat, "/usr/lib/libpthing.so", nullptr),
       "stat: suspect stat of /usr/lib/libpthing.so\n"},
      {"row /usrlib", CALL(stat, "/usrlibx", nullptr), "stat: suspect stat of /usrlibx\n"},
      {"relative, into /var/spool", CALL(opendir, "spool_link"), "opendir: suspect open of directory spool_link\n"},
      {"relative, nothing there", CALL(opendir, "no/such/dir"), ""},
      {"symbolic link into /etc", CALL(stat, (dir / "passwd_link").c_str(), nullptr),
       "stat: suspect stat of " + (dir / "passwd_link").string() + "\n"},
      {"execv sendmail", CALL(execv, "/usr/lib/sendmail", nullptr),
       "execv: suspect exec of /usr/lib/sendmail in prohibited directory\n"},
      {"open sendmail", [] { return open_call("__abi_libc_open", "/usr/lib/sendmail", O_RDONLY, 0, false); },
       "open: suspect open of /usr/lib/sendmail\n"},
      {"execv ls", CALL(execv, "/usr/bin/ls", nullptr), ""},
      {"execv under /usr/lib", CALL(execv, "/usr/lib/anything", nullptr),
       "execv: suspect exec of /usr/lib/anything in prohibited directory\n"},
  });
  // Leaves the scratch directory before dir goes out of scope, so that the process does not stay
  // in a directory that belongs to this test.
  std::filesystem::current_path(cwd);
  // Cuts the trailing "/passwd" off again, which leaves the link itself,
  // /dev/shm/portkit_etc_link.<pid>.
  std::string link = dev_link.substr(0, dev_link.rfind('/'));
  // A link under /dev/ is judged by its own name.
  EXPECT_EQ(CALL(stat, dev_link.c_str(), nullptr)(), "");
  // remove acts on the link and does not follow it, so /etc is untouched. It must be given the
  // shortened path: dev_link as a whole names the real passwd file.
  std::filesystem::remove(link);
}

// isvalidpath answers 1 for an acceptable path and 0 for one that meets a row of the table passed
// in, so the same path can get different answers from the two tables.
TEST(ProbesPathname, IsvalidpathUsesTheExportedTables) {
  auto isvalid = reinterpret_cast<isvalidpath_fn>(probes_library().symbol("isvalidpath"));
  auto open_paths = static_cast<const invalid_path_t_*>(probes_library().symbol("invalid_open_paths"));
  auto exec_paths = static_cast<const invalid_path_t_*>(probes_library().symbol("invalid_exec_paths"));
  struct path_case {
    const char* path;
    // Expected answers with the open table and with the exec table, 1 for acceptable and 0 for
    // prohibited.
    int open_result, exec_result;
  };
  // The rows /usr/lib/x and /var/cache/man/x differ between the tables in opposite directions, so
  // passing the wrong table to isvalidpath shows up here.
  const path_case cases[] = {
      {nullptr, 1, 1},
      {"", 1, 1},
      {"/etc/passwd", 0, 0},
      {"/etcetera", 0, 0},
      {"/dev/null", 1, 1},
      {"/usr/lib/x", 1, 0},
      {"/sbin/no-such-program", 0, 0},
      {"/usr/bin/true", 1, 1},
      {"/usr/lib/jvm/x", 0, 0},
      {"/var/cache/man/x", 0, 1},
      {"/usr/share/X11/x", 0, 0},
  };
  for (const path_case& c : cases) {
    EXPECT_EQ(isvalid(c.path, open_paths), c.open_result) << (c.path ? c.path : "null");
    EXPECT_EQ(isvalid(c.path, exec_paths), c.exec_result) << (c.path ? c.path : "null");
  }
  // A row that is a link here is met by the path as written, made absolute
  // and normalized without following links; where the row leads is no part
  // of it. No launcher told this process which rows are links.
  if (std::filesystem::is_symlink("/sbin")) {
    // Where /sbin is a link to /usr/sbin, both spellings reach the same file but only /sbin/x is
    // prohibited. Dots are removed by text alone: /usr/sbin/../../sbin/x becomes /sbin/x and
    // fails, while /sbin/../usr/bin/true becomes /usr/bin/true and passes.
    const path_case linked[] = {
        {"/usr/sbin/x", 1, 1},
        {"/usr/sbin", 1, 1},
        {"/sbin/x", 0, 0},
        {"/sbin", 0, 0},
        {"//sbin/./x", 0, 0},
        {"/usr/../sbin/x", 0, 0},
        {"/usr/sbin/../../sbin/x", 0, 0},
        {"/sbin/../usr/bin/true", 1, 1},
        {"/usr/sbin/static/x", 0, 0},
    };
    for (const path_case& c : linked) {
      EXPECT_EQ(isvalid(c.path, open_paths), c.open_result) << c.path;
      EXPECT_EQ(isvalid(c.path, exec_paths), c.exec_result) << c.path;
    }
    // A relative path is made absolute from the working directory.
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path("/usr/bin");
    // From /usr/bin, ../../sbin is /sbin and is prohibited, while ../sbin on the next line is
    // /usr/sbin and is acceptable.
    EXPECT_EQ(isvalid("../../sbin", open_paths), 0);
    EXPECT_EQ(isvalid("../sbin", open_paths), 1);
    std::filesystem::current_path(cwd);
  }
  int open_rows = 0, exec_rows = 0;
  // Stops at the null row, which is not counted. A stored length that disagreed with its string
  // would make a row match too much or too little.
  for (auto row = open_paths; row->prefix; ++row, ++open_rows) EXPECT_EQ(strlen(row->prefix), row->length);
  for (auto row = exec_paths; row->prefix; ++row, ++exec_rows) EXPECT_EQ(strlen(row->prefix), row->length);
  // Pins the table sizes, so a row added or dropped in the library has to be matched by a change
  // here.
  EXPECT_EQ(open_rows, 194);
  EXPECT_EQ(exec_rows, 10);
}
}  // namespace
