// Probes of the calls that name a file by path or set permission bits.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <limits.h>

#include "caller_memory.h"
#include "probe_frame.h"
#include "profile.h"
#include "system_calls.h"
#include "validpath.h"

namespace {
using probes::report;

// Read at each use; nothing writes them.
const unsigned mode_mask = 07777;        // permissions, set-ID and sticky bits
// Only the umask probe uses this narrower mask. A value of 01022 leaves 01000 outside it and is
// reported, while chmod with 01777 passes under mode_mask.
const unsigned mode_access_mask = 0777;  // permission bits only

// The table decides which paths are refused; the literal must hold exactly one %s, for the path.
void check_path(const char* path, const invalid_path_t* table, const char* literal) {
  if (!isvalidpath(path, table)) report(literal, path);
}

// All probes that name a path use this table, apart from the exec family. That includes dlopen,
// the directory calls and those that only query a file, so a change to the table reaches them all.
void check_open(const char* path, const char* literal) { check_path(path, invalid_open_paths, literal); }
// The four exec probes alone use this table, so a directory can be refused for running programs
// and still be accepted for opening files, or the other way round.
void check_exec(const char* path, const char* literal) { check_path(path, invalid_exec_paths, literal); }

/// Reported only when both ends lie in prohibited directories.
void check_both(const char* from, const char* to, const char* literal) {
  // The && also means the second path is not looked at once the first is found valid. A link from
  // a prohibited directory to a valid one is silent. The literal takes from, then to.
  if (!isvalidpath(from, invalid_open_paths) && !isvalidpath(to, invalid_open_paths)) report(literal, from, to);
}

// True when any bit lies outside the mask. With 07777, a mode of 0644 leaves nothing, while
// 0100644 leaves 0100000 and is bad.
bool bad_mode(unsigned mode, unsigned mask) { return (mode & ~mask) != 0; }

/// A report that names the path; none when the path cannot be read, as the
/// bare call then fails with EFAULT.
template <typename... Values>
void report_with_path(const char* literal, const char* path, Values... values) {
  // The string is copied to the stack so that the printer works on the probe's own memory and
  // never follows the caller's pointer.
  char copy[PATH_MAX];
  // The path is always the first value after the literal, so each literal passed here must begin
  // its conversions with %s, followed by those for the remaining values in order.
  if (probes::copy_string_from_caller(copy, path, sizeof copy)) report(literal, copy, values...);
}

// The two checks are independent, and a call may draw both reports, the path first. The path
// literal takes the path only; the mode literal takes the path and then the mode, as %s and %07o.
void check_path_mode(const char* path, mode_t mode, const char* path_literal, const char* mode_literal) {
  check_open(path, path_literal);
  if (bad_mode(mode, mode_mask)) report_with_path(mode_literal, path, mode);
}

/// The file types mknod makes on Linux, which carries the type in the mode.
constexpr unsigned mknod_types[] = {0, S_IFREG, S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK};

/// The reference interface counts any type bit as outside the mask; Linux
/// asks for one, so under its profile only the bits beyond a valid type are.
void check_mknod(const char* path, mode_t mode) {
  check_open(path, "mknod: suspect mknod of %s\n");
  // The whole mode is judged unless the loop below removes a valid type, so the reference profile
  // keeps every type bit in the comparison.
  unsigned judged = mode;
  // With S_IFREG | 0644, which is 0100644, the type matches and 0644 is judged, so nothing is
  // reported; under the reference profile 0100000 remains and the call is reported. S_IFDIR | 0755
  // matches no entry, keeps its type bits and is reported under both. The types differ from one
  // another, so at most one matches.
  if (probes::active_profile() == probes::profile::linux_native)
    for (unsigned type : mknod_types)
      if ((mode & S_IFMT) == type) judged = mode & ~S_IFMT;
  // The report shows the mode as the caller gave it, type bits included, not the reduced value
  // that was judged.
  if (bad_mode(judged, mode_mask)) report_with_path("mknod(path=%s, mode=%07o, dev): invalid mode\n", path, mode);
}

/// open and open64 carry a mode only with O_CREAT or O_TMPFILE; the mode is
/// judged only when O_CREAT comes without O_EXCL.
bool has_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }
// Flags that pass here also pass has_mode, so a mode is judged only when the caller really
// supplied one. With O_TMPFILE and no O_CREAT the mode is forwarded but not judged.
bool mode_judged(int flags) { return (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0; }
}  // namespace

// open and open64 take their mode only with O_CREAT or O_TMPFILE. On x86-64
// a variadic caller passes it in the same register as a fixed argument, so
// the probes name it and read it only when the flags say it is there.
namespace {
// Both probes share this hand-over and each passes its own record. The pointer type keeps the
// ellipsis, so the real function is called by the variadic convention it was compiled for.
int hand_open_on(const abisym_t& sym, const char* path, int flags, unsigned mode) {
  auto real = probes::real<int (*)(const char*, int, ...)>(sym);
  // Without a mode the third parameter holds whatever the register contained, so it is not passed
  // on. O_TMPFILE includes the O_DIRECTORY bit on Linux, which is why has_mode compares the whole
  // value: O_DIRECTORY alone carries no mode.
  return has_mode(flags) ? real(path, flags, mode) : real(path, flags);
}
}  // namespace

// The record is written out by hand because ABI_PROBE would always forward all its fixed
// parameters. Its name must keep this exact form, since ABI_ENTRY pastes the same one from libc
// and open.
static abisym_t __abi_libc_open_sym;
static int libc_open(const char* path, int flags, unsigned mode) {
  // The path is checked whatever the flags are, so opening for reading is reported as well.
  check_open(path, "open: suspect open of %s\n");
  // The flags are tested first, so a leftover register value is never judged. O_CREAT with mode
  // 0100644 is reported; adding O_EXCL to the same call silences it.
  if (mode_judged(flags) && bad_mode(mode, mode_mask))
    report_with_path("open(path=%s, oflag=0x%08x, mode=%07o): invalid mode\n", path, flags, mode);
  // The real call comes last, so the errno it sets is the one the caller sees, with no probe work
  // after it.
  return hand_open_on(__abi_libc_open_sym, path, flags, mode);
}
// This has to follow the probe, whose address the entry returns, and the record, which it fills
// with the real function before the host receives that address.
ABI_ENTRY(libc, open)

static abisym_t __abi_libc_open64_sym;
// This repeats libc_open with its own record and literals, so a change to the checks of one has to
// be made in the other too.
static int libc_open64(const char* path, int flags, unsigned mode) {
  check_open(path, "open64: suspect open of %s\n");
  // This literal shows no flags, unlike the one for open, so only the path and the mode are
  // passed.
  if (mode_judged(flags) && bad_mode(mode, mode_mask))
    report_with_path("open64(path=%s, mode=%07o): invalid mode\n", path, mode);
  // Passing the record of open here would compile but send the call to the wrong real function.
  return hand_open_on(__abi_libc_open64_sym, path, flags, mode);
}
ABI_ENTRY(libc, open64)

ABI_PROBE(libc, creat, int, (const char* path, mode_t mode), (path, mode),
          check_path_mode(path, mode, "creat: suspect create of %s\n", "creat(path=%s, mode=%07o): invalid mode\n"))
ABI_PROBE(libc, creat64, int, (const char* path, mode_t mode), (path, mode),
          check_path_mode(path, mode, "creat64: suspect create of %s\n", "creat64(path=%s, mode=%07o): invalid mode\n"))
ABI_PROBE(libc, fopen, FILE*, (const char* path, const char* how), (path, how),
          check_open(path, "fopen: suspect open of %s\n"))
ABI_PROBE(libc, fopen64, FILE*, (const char* path, const char* how), (path, how),
          check_open(path, "fopen64: suspect open of %s\n"))
ABI_PROBE(libc, freopen, FILE*, (const char* path, const char* how, FILE* stream), (path, how, stream),
          check_open(path, "freopen: suspect open of %s\n"))
ABI_PROBE(libc, freopen64, FILE*, (const char* path, const char* how, FILE* stream), (path, how, stream),
          check_open(path, "freopen64: suspect open of %s\n"))
ABI_PROBE(libc, opendir, DIR*, (const char* path), (path), check_open(path, "opendir: suspect open of directory %s\n"))
ABI_PROBE(libc, stat, int, (const char* path, struct stat* buf), (path, buf),
          check_open(path, "stat: suspect stat of %s\n"))
ABI_PROBE(libc, stat64, int, (const char* path, struct stat64* buf), (path, buf),
          check_open(path, "stat64: suspect stat of %s\n"))
ABI_PROBE(libc, lstat, int, (const char* path, struct stat* buf), (path, buf),
          check_open(path, "lstat: suspect stat of %s\n"))
ABI_PROBE(libc, lstat64, int, (const char* path, struct stat64* buf), (path, buf),
          check_open(path, "lstat64: suspect stat of %s\n"))
ABI_PROBE(libc, mknod, int, (const char* path, mode_t mode, dev_t dev), (path, mode, dev),
          check_mknod(path, mode))
ABI_PROBE(libc, mkdir, int, (const char* path, mode_t mode), (path, mode),
          check_path_mode(path, mode, "mkdir: suspect mkdir of %s\n", "mkdir(path=%s, mode=%07o): invalid mode\n"))
ABI_PROBE(libc, rmdir, int, (const char* path), (path), check_open(path, "rmdir: suspect rmdir of %s\n"))
ABI_PROBE(libc, chmod, int, (const char* path, mode_t mode), (path, mode),
          check_path_mode(path, mode, "chmod: suspect chmod of %s\n", "chmod(path=%s, mode=%07o): invalid mode\n"))
ABI_PROBE(libc, fchmod, int, (int fildes, mode_t mode), (fildes, mode),
          if (bad_mode(mode, mode_mask)) report("fchmod(fildes=%d, mode=%07o): invalid mode\n", fildes, mode))
ABI_PROBE(libc, chown, int, (const char* path, uid_t owner, gid_t group), (path, owner, group),
          check_open(path, "chown: suspect chown of %s\n"))
ABI_PROBE(libc, lchown, int, (const char* path, uid_t owner, gid_t group), (path, owner, group),
          check_open(path, "lchown: suspect chown of %s\n"))
ABI_PROBE(libc, mkfifo, int, (const char* path, mode_t mode), (path, mode),
          check_path_mode(path, mode, "mkfifo: suspect mkfifo of %s\n", "mkfifo(path=%s, mode=%07o): invalid mode\n"))
ABI_PROBE(libc, unlink, int, (const char* path), (path), check_open(path, "unlink: suspect unlink of %s\n"))
ABI_PROBE(libc, remove, int, (const char* path), (path), check_open(path, "remove: suspect remove of %s\n"))
ABI_PROBE(libc, link, int, (const char* from, const char* to), (from, to),
          check_both(from, to, "link: suspect link of %s to %s\n"))
ABI_PROBE(libc, symlink, int, (const char* from, const char* to), (from, to),
          check_both(from, to, "symlink: suspect symlink of %s to %s\n"))
ABI_PROBE(libc, acl, int, (const char* path, int cmd, int nentries, aclent_t* entries), (path, cmd, nentries, entries),
          check_open(path, "acl: suspect acl action on %s\n"))
ABI_PROBE(libc, ftw, int, (const char* path, __ftw_func_t fn, int depth), (path, fn, depth),
          check_open(path, "ftw: suspect ftw at %s\n"))
ABI_PROBE(libc, ftw64, int, (const char* path, __ftw64_func_t fn, int depth), (path, fn, depth),
          check_open(path, "ftw64: suspect ftw at %s\n"))
ABI_PROBE(libc, nftw, int, (const char* path, __nftw_func_t fn, int depth, int flags), (path, fn, depth, flags),
          check_open(path, "nftw: suspect nftw at %s\n"))
ABI_PROBE(libc, nftw64, int, (const char* path, __nftw64_func_t fn, int depth, int flags), (path, fn, depth, flags),
          check_open(path, "nftw64: suspect nftw at %s\n"))
ABI_PROBE(libc, statvfs, int, (const char* path, struct statvfs* buf), (path, buf),
          check_open(path, "statvfs: suspect statvfs on %s\n"))
ABI_PROBE(libc, statvfs64, int, (const char* path, struct statvfs64* buf), (path, buf),
          check_open(path, "statvfs64: suspect statvfs on %s\n"))
ABI_PROBE(libc, truncate, int, (const char* path, off_t length), (path, length),
          check_open(path, "truncate: suspect truncate on %s\n"))
ABI_PROBE(libc, truncate64, int, (const char* path, off64_t length), (path, length),
          check_open(path, "truncate64: suspect truncate on %s\n"))
ABI_PROBE(libc, umask, mode_t, (mode_t mask), (mask),
          if (bad_mode(mask, mode_access_mask)) report("umask(%07o): invalid mode\n", mask))
ABI_PROBE(libc, execv, int, (const char* path, char* const argv[]), (path, argv),
          check_exec(path, "execv: suspect exec of %s in prohibited directory\n"))
ABI_PROBE(libc, _execv, int, (const char* path, char* const argv[]), (path, argv),
          check_exec(path, "exec[lv]p: suspect exec of %s in prohibited directory\n"))
ABI_PROBE(libc, execve, int, (const char* path, char* const argv[], char* const envp[]), (path, argv, envp),
          check_exec(path, "execve: suspect exec of %s in prohibited directory\n"))
ABI_PROBE(libc, _execve, int, (const char* path, char* const argv[], char* const envp[]), (path, argv, envp),
          check_exec(path, "exec: suspect exec of %s in prohibited directory\n"))
ABI_PROBE(libdl, dlopen, void*, (const char* path, int mode), (path, mode),
          check_open(path, "dlopen: suspect open of %s\n"))
ABI_PROBE(libdl, dlmopen, void*, (Lmid_t namespace_id, const char* path, int mode), (namespace_id, path, mode),
          check_open(path, "dlmopen: suspect open of %s\n"))
