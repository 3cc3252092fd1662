// The prohibited-path tables. Rows are in case-insensitive alphabetical order;
// the result of a lookup never depends on it, but a reader does.
#include <stddef.h>

#include "validpath.h"

namespace {
// A loop of its own, since the length must be a constant expression for the tables to be built by
// the compiler. text must not be null: the first comparison reads through it.
constexpr size_t length_of(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Stores the length beside the text, so it never has to be written by hand or kept in step with
// it: row("/etc") gives {"/etc", 4}.
constexpr invalid_path_t row(const char* prefix) { return {prefix, length_of(prefix)}; }
// Marks the end of a table by its null prefix. It is spelled out rather than made with row,
// because length_of cannot take a null pointer.
constexpr invalid_path_t end_row = {nullptr, 0};

// Folds ASCII letters only, without regard to the locale, and can be used at compile time. Other
// characters, such as '/' and '.', keep their own values and are ordered by them.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A strict comparison: equal texts, or texts differing only in case, give false both ways round. A
// text comes before its own extensions, because its final zero is less than any character here:
// "/usr/lib/ld" is before "/usr/lib/ld.so.1". Letter case is ignored, so "/dev/vt", "/dev/X" and
// "/dev/xsvc" stand in that order.
constexpr bool before(const char* a, const char* b) {
  // Testing *a alone is enough to stay inside both texts: if b ends first, its zero differs from
  // the character in a and the loop stops there.
  for (; *a && lower(*a) == lower(*b); ++a, ++b) {
  }
  return lower(*a) < lower(*b);
}

// Takes the array by reference so that N is its real length, end row included. Since before is
// strict, a repeated path fails just as a misplaced one does.
template <size_t N>
constexpr bool in_order(const invalid_path_t (&table)[N]) {
  // The bound leaves out the last row, whose null prefix must not be compared. With the 11 rows of
  // invalid_exec_paths, i runs from 1 to 9, which covers the ten paths.
  for (size_t i = 1; i + 1 < N; ++i)
    if (!before(table[i - 1].prefix, table[i].prefix)) return false;
  // A table whose end row was forgotten is refused here, as code walking it to the null prefix
  // would run off its end.
  return table[N - 1].prefix == nullptr;
}
}  // namespace

extern "C" {
// The device of the window system (/dev/dri), its libraries (/usr/lib/X11,
// /usr/lib/xorg), the Java runtime (/usr/lib/jvm), the PC emulators
// (/usr/lib/dosemu, /usr/lib/wine) and the manual viewer's files
// (/usr/lib/man-db, /var/cache/man) are this platform's own rows.
constexpr invalid_path_t invalid_open_paths[] = {
    row("/boot"),
    row("/dev/dri"), row("/dev/dsk"), row("/dev/fbs"), row("/dev/fd"), row("/dev/icmp"), row("/dev/ip"),
    row("/dev/ipd"), row("/dev/ipdcm"), row("/dev/ipdptp"), row("/dev/isdn"), row("/dev/kmem"), row("/dev/ksyms"),
    row("/dev/llc1"), row("/dev/log"), row("/dev/md"), row("/dev/mem"), row("/dev/pcmcia"), row("/dev/pem"),
    row("/dev/printers"), row("/dev/pts"), row("/dev/rawip"), row("/dev/rdsk"), row("/dev/rns_smt"),
    row("/dev/rootprop"), row("/dev/sad"), row("/dev/sound"), row("/dev/sp"), row("/dev/spx"), row("/dev/swap"),
    row("/dev/tcp"), row("/dev/term"), row("/dev/ticlts"), row("/dev/ticots"), row("/dev/ticotsord"),
    row("/dev/udp"), row("/dev/vt"), row("/dev/X"), row("/dev/xsvc"),
    row("/devices"), row("/etc"), row("/kernel"), row("/lost+found"), row("/platform"), row("/proc"), row("/sbin"),
    row("/shlib"),
    row("/usr/aset"), row("/usr/bin/i86"), row("/usr/ccs/lib/cm4defs"), row("/usr/dt"), row("/usr/dt/app-defaults"),
    row("/usr/dt/appconfig"), row("/usr/dt/config"), row("/usr/dt/dthelp"), row("/usr/dt/lib"), row("/usr/dt/share"),
    row("/usr/kernel"), row("/usr/kvm"),
    row("/usr/lib/acct"), row("/usr/lib/adb"), row("/usr/lib/agefile"), row("/usr/lib/autofs"),
    row("/usr/lib/calprog"), row("/usr/lib/class"), row("/usr/lib/cm4defs"), row("/usr/lib/cpp"),
    row("/usr/lib/devconfig"), row("/usr/lib/diff3prog"), row("/usr/lib/diffh"), row("/usr/lib/dmi"),
    row("/usr/lib/dosemu"), row("/usr/lib/expreserve"), row("/usr/lib/exrecover"), row("/usr/lib/fn"),
    row("/usr/lib/font"), row("/usr/lib/fp"), row("/usr/lib/fs"), row("/usr/lib/getNAME"), row("/usr/lib/getoptcvt"),
    row("/usr/lib/gss"), row("/usr/lib/help"), row("/usr/lib/iconv"), row("/usr/lib/inet"), row("/usr/lib/isaexec"),
    row("/usr/lib/jvm"), row("/usr/lib/ld"), row("/usr/lib/ld.so.1"), row("/usr/lib/lddstub"), row("/usr/lib/lib.b"),
    row("/usr/lib/libp"), row("/usr/lib/link_audit"), row("/usr/lib/locale"), row("/usr/lib/localedef"),
    row("/usr/lib/lp"), row("/usr/lib/mail"), row("/usr/lib/mail.local"), row("/usr/lib/makekey"),
    row("/usr/lib/makewhatis"), row("/usr/lib/man-db"), row("/usr/lib/more.help"), row("/usr/lib/netsvc"),
    row("/usr/lib/newsyslog"), row("/usr/lib/nfs"), row("/usr/lib/nis"), row("/usr/lib/nscd_nischeck"),
    row("/usr/lib/nslookup.help"), row("/usr/lib/nss_compat.so.1"), row("/usr/lib/nss_dns.so.1"),
    row("/usr/lib/nss_files.so.1"), row("/usr/lib/nss_nis.so.1"), row("/usr/lib/nss_nisplus.so.1"),
    row("/usr/lib/null.a"), row("/usr/lib/pcmciad"), row("/usr/lib/pics"), row("/usr/lib/power"),
    row("/usr/lib/print"), row("/usr/lib/prodregdir"), row("/usr/lib/pt_chmod"), row("/usr/lib/refer"),
    row("/usr/lib/rmmount"), row("/usr/lib/rpcsec.so.1"), row("/usr/lib/sa"), row("/usr/lib/saf"),
    row("/usr/lib/security"), row("/usr/lib/sendmail"), row("/usr/lib/sgml"), row("/usr/lib/snmp"),
    row("/usr/lib/spell"), row("/usr/lib/straddr.so.2"), row("/usr/lib/svr4.make"), row("/usr/lib/t300"),
    row("/usr/lib/t300s"), row("/usr/lib/t4014"), row("/usr/lib/t450"), row("/usr/lib/term"),
    row("/usr/lib/utmp_update"), row("/usr/lib/utmpd"), row("/usr/lib/uucp"), row("/usr/lib/values-Xa.o"),
    row("/usr/lib/values-Xc.o"), row("/usr/lib/values-xpg4.o"), row("/usr/lib/values-Xs.o"),
    row("/usr/lib/values-Xt.o"), row("/usr/lib/vfontedpr"), row("/usr/lib/vgrindefs"), row("/usr/lib/vold"),
    row("/usr/lib/vplot"), row("/usr/lib/watchmalloc.so.1"), row("/usr/lib/wine"), row("/usr/lib/X11"),
    row("/usr/lib/xorg"),
    row("/usr/net"), row("/usr/oasys"), row("/usr/old"), row("/usr/options"), row("/usr/platform"), row("/usr/proc"),
    row("/usr/sadm"), row("/usr/sbin/i86"), row("/usr/sbin/install.d"), row("/usr/sbin/static"), row("/usr/share"),
    row("/usr/snadm"), row("/usr/ucb"), row("/usr/ucbinclude"), row("/usr/ucblib"), row("/usr/vmsys"),
    row("/usrlib"),
    row("/var/adm"), row("/var/audit"), row("/var/cache/man"), row("/var/crash"), row("/var/cron"), row("/var/dmi"),
    row("/var/dt"), row("/var/log"), row("/var/lp"), row("/var/mail"), row("/var/news"), row("/var/nis"),
    row("/var/ntp"), row("/var/opt"), row("/var/options"), row("/var/preserve"), row("/var/sadm"), row("/var/saf"),
    row("/var/snmp"), row("/var/spool"), row("/var/statmon"), row("/var/uucp"), row("/var/yp"),
    row("/vol"), row("/xfn"),
    end_row,
};

// /usr/share/X11 and /usr/X11R6 hold the window system's programs here.
constexpr invalid_path_t invalid_exec_paths[] = {
    row("/etc"), row("/platform"), row("/sbin"),
    row("/usr/kernel"), row("/usr/lib"), row("/usr/sadm"), row("/usr/sbin/install.d"), row("/usr/sbin/static"),
    row("/usr/share/X11"), row("/usr/X11R6"),
    end_row,
};
}

// The 1 added is the end row. A path added or removed needs its table's count changed along with
// it.
static_assert(sizeof invalid_open_paths / sizeof invalid_open_paths[0] == 194 + 1);
static_assert(sizeof invalid_exec_paths / sizeof invalid_exec_paths[0] == 10 + 1);
// Checked by the compiler, so a row out of order, repeated, or missing at the end stops the build
// and costs nothing at run time.
static_assert(in_order(invalid_open_paths));
static_assert(in_order(invalid_exec_paths));
