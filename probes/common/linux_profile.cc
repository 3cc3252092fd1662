// This platform's own ioctl requests and fcntl commands, by name from the
// system headers: terminal, socket, file and block-device requests that
// Linux documents for applications.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/sockios.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "profile.h"
#include "run_protocol.h"

namespace {
// known_linux_request searches this table by equality, so the order of entries carries no meaning.
// The element type is unsigned because codes such as FS_IOC_GETFLAGS set bit 31 on x86-64, and the
// braces make the compiler refuse a constant that does not fit in 32 bits. SIOCOUTQ and TIOCOUTQ
// are the same number on Linux; the repeat does no harm in a search but would clash as two case
// labels of a switch.
constexpr uint32_t linux_requests[] = {
    // terminals: termios(3), ioctl_tty(2)
    TCGETS,
    TCSETS,
    TCSETSW,
    TCSETSF,
    TCGETA,
    TCSETA,
    TCSETAW,
    TCSETAF,
    TCSBRK,
    TCSBRKP,
    TCXONC,
    TCFLSH,
    TIOCEXCL,
    TIOCNXCL,
    TIOCSCTTY,
    TIOCGPGRP,
    TIOCSPGRP,
    TIOCOUTQ,
    TIOCSTI,
    TIOCGWINSZ,
    TIOCSWINSZ,
    TIOCMGET,
    TIOCMBIS,
    TIOCMBIC,
    TIOCMSET,
    TIOCGSOFTCAR,
    TIOCSSOFTCAR,
    TIOCLINUX,
    TIOCCONS,
    TIOCPKT,
    TIOCNOTTY,
    TIOCSETD,
    TIOCGETD,
    TIOCSBRK,
    TIOCCBRK,
    TIOCGSID,
    TIOCGPTN,
    TIOCSPTLCK,
    TIOCGPTPEER,
    TIOCGLCKTRMIOS,
    TIOCSLCKTRMIOS,
    TIOCGEXCL,
    TIOCGPKT,
    TIOCGPTLCK,
    TIOCVHANGUP,
    TIOCGSERIAL,
    TIOCSSERIAL,
    TIOCMIWAIT,
    TIOCGICOUNT,
    // any descriptor: ioctl(2), ioctl_fionread
    FIONREAD,
    FIONBIO,
    FIOASYNC,
    FIOCLEX,
    FIONCLEX,
    FIOQSIZE,
    FIOGETOWN,
    FIOSETOWN,
    // sockets: netdevice(7), socket(7)
    SIOCGIFCONF,
    SIOCGIFFLAGS,
    SIOCSIFFLAGS,
    SIOCGIFADDR,
    SIOCSIFADDR,
    SIOCGIFINDEX,
    SIOCGIFNAME,
    SIOCGIFHWADDR,
    SIOCGIFMTU,
    SIOCSIFMTU,
    SIOCGIFNETMASK,
    SIOCGIFBRDADDR,
    SIOCGIFDSTADDR,
    SIOCGIFMETRIC,
    SIOCGIFTXQLEN,
    SIOCATMARK,
    SIOCGSTAMP,
    SIOCGSTAMPNS,
    SIOCOUTQ,
    SIOCOUTQNSD,
    SIOCGPGRP,
    SIOCSPGRP,
    SIOCGIFMAP,
    SIOCGIFCOUNT,
    // files and file systems: ioctl_iflags(2), ioctl_ficlone(2), ioctl_fideduperange(2)
    FS_IOC_GETFLAGS,
    FS_IOC_SETFLAGS,
    FS_IOC_GETVERSION,
    FS_IOC_SETVERSION,
    FS_IOC_FIEMAP,
    FS_IOC_FSGETXATTR,
    FS_IOC_FSSETXATTR,
    FICLONE,
    FICLONERANGE,
    FIDEDUPERANGE,
    FIBMAP,
    FIGETBSZ,
    FIFREEZE,
    FITHAW,
    FITRIM,
    FS_IOC_GETFSLABEL,
    FS_IOC_SETFSLABEL,
    // block devices
    BLKROSET,
    BLKROGET,
    BLKRRPART,
    BLKGETSIZE,
    BLKFLSBUF,
    BLKRASET,
    BLKRAGET,
    BLKSSZGET,
    BLKBSZGET,
    BLKBSZSET,
    BLKGETSIZE64,
    BLKDISCARD,
    BLKIOMIN,
    BLKIOOPT,
    BLKALIGNOFF,
    BLKPBSZGET,
    BLKDISCARDZEROES,
    BLKSECDISCARD,
    BLKROTATIONAL,
    BLKZEROOUT,
};

// The elements are int, like the cmd argument of fcntl, and must stay the same type as the
// parameter of known_linux_command, or listed no longer compiles.
constexpr int linux_commands[] = {
    F_DUPFD,
    F_GETFD,
    F_SETFD,
    F_GETFL,
    F_SETFL,
    F_GETLK,
    F_SETLK,
    F_SETLKW,
    F_SETOWN,
    F_GETOWN,
    F_SETSIG,
    F_GETSIG,
    F_SETOWN_EX,
    F_GETOWN_EX,
    F_OFD_GETLK,
    F_OFD_SETLK,
    F_OFD_SETLKW,
    F_SETLEASE,
    F_GETLEASE,
    F_NOTIFY,
    F_DUPFD_CLOEXEC,
    F_SETPIPE_SZ,
    F_GETPIPE_SZ,
    F_ADD_SEALS,
    F_GET_SEALS,
    F_GET_RW_HINT,
    F_SET_RW_HINT,
    F_GET_FILE_RW_HINT,
    F_SET_FILE_RW_HINT,
};

// T is deduced from the table and from the value alike, so a value of another type is a compile
// error rather than a silent conversion. N comes from the array, so a new entry needs no count to
// be updated.
template <typename T, size_t N>
bool listed(const T (&table)[N], T value) {
  for (T known : table)
    if (known == value) return true;
  return false;
}
}  // namespace

namespace probes {
profile active_profile() {
  // Read once: the host sets it before the program starts.
  static const profile chosen = [] {
    const char* name = getenv(run_protocol::profile_variable);
    // The null test has to come before strcmp, since getenv returns null for an unset variable.
    // The match is exact: "Linux" or "linux " selects the reference profile, just as an unset
    // variable does.
    return name && strcmp(name, "linux") == 0 ? profile::linux_native : profile::reference;
  }();
  return chosen;
}

// The parameter holds 32 bits, so a wider request loses its upper half before the search:
// 0xffffffff80086601, a sign-extended code, is looked up as 0x80086601. The lookup does not ask
// active_profile; whether the table applies is up to the caller.
bool known_linux_request(uint32_t code) { return listed(linux_requests, code); }
bool known_linux_command(int cmd) { return listed(linux_commands, cmd); }
}  // namespace probes
