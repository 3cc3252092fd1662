/*
 * Holds the built-in default rows of the five pattern sets and writes them out as configuration
 * files for the -c mode. pattern_sets ties each table to its option letter and prompt, and a set's
 * index there also picks its file name from results_format::config_names. creation_mode settles
 * the directory, asks before overwriting, then has create_file write one set after another.
 * Failures, refusals and success alike leave through the run_end passed in.
 */
#include "patterns.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "prompts.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"

namespace {
// Each table is closed by a null row, as the configuration writer expects.
template <size_t N>
constexpr std::span<const char* const> rows(const char* const (&table)[N]) {
  // Leaves the null out of the span: ignore_strings has two elements, so its span holds one row.
  // create_file hands each row to a %s, which must not get a null.
  return {table, N - 1};
}

// Rows are written as the compiler sees them, so "\\.so\\." reaches the file as \.so\. and matches
// a name like libx.so.1.
constexpr const char* skip_files[] = {"\\.o$",           "\\.so$",  "\\.so\\.", "\\.a$",      "\\.ln$",
                                      "\\.make\\.state", "\\.po$",  "\\.mo$",   "\\/\\.del-", "cscope\\.",
                                      "make\\.out",      "\\.acl$", "\\.xpm$",  "\\.msg$",    nullptr};

constexpr const char* skip_file_types[] = {"ELF", "PostScript", "data", "object file", "executable", nullptr};

// A closing [^6] needs one more character on the line, other than 6: "AF_INET," matches and
// "AF_INET6" does not.
constexpr const char* primary_search_strings[] = {
    // address families and host lookup
    "AF_INET[^6]", "PF_INET[^6]", "rresvport[^_]", "[^a-z,A-Z,0-9]rcmd[^_]", "sockaddr_in[^6]", "in_addr",
    "gethostbyname", "gethostbyaddr", "inet_addr", "inet_ntoa",
    // socket address structures
    "sockaddr[ \t]+[^\\*]", "sin_family", "sin_port", "sin_addr", "[^a-z,A-Z,0-9]s_addr[^a-z,A-Z,0-9]",
    "\\([ \t]*struct[ \t]+sockaddr_in[ \t]*\\*[ \t]*\\)",
    // address classes and well-known addresses
    "IN_CLASSA", "IN_CLASSB", "IN_CLASSC", "IN_CLASSD", "IN_MULTICAST", "IN_EXPERIMENTAL", "IN_BADCLASS", "INADDR_ANY",
    "INADDR_LOOPBACK", "INADDR_BROADCAST", "INADDR_UNSPEC_GROUP", "INADDR_ALLHOSTS_GROUP", "INADDR_ALLRTRS_GROUP",
    "INADDR_MAX_LOCAL_GROUP", "IN_LOOPBACKNET",
    // IP-level options and multicast membership
    "IPPROTO_IP[^V]", "IP_OPTIONS", "IP_HDRINCL", "IP_TOS", "IP_TTL", "IP_MULTICAST_IF", "IP_MULTICAST_TTL",
    "IP_MULTICAST_LOOP", "IP_ADD_MEMBERSHIP", "IP_DROP_MEMBERSHIP", "ip_mreq", "imr_multiaddr", "imr_interface",
    "IP_RECVOPTS", "IP_RECVRETOPTS", "IP_RECVDSTADDR", "IP_RETOPTS",
    // raw sockets and ICMP/IGMP
    "SOCK_RAW", "IPPROTO_ICMP[^V]", "IPPROTO_IGMP[^V]", "icmp_type", "icmp_code", "icmp_cksum",
    // network-management (MIB-II) names
    "IpAddress", "MIB2_IP", "MIB2_ICMP", "MIB2_TCP", "MIB2_UDP", "mib2_ip_t", "mib2_ipAddrEntry_t",
    "mib2_ipRouteEntry_t", "mib2_ipNetToMediaEntry_t", "ip_member_t", "mib2_icmp_t", "mib2_tcpConnEntry_t",
    "mib2_udpEntry_t", nullptr};

constexpr const char* secondary_search_strings[] = {"socket", "setsockopt", "getsockopt", nullptr};

constexpr const char* ignore_strings[] = {"^#pragma", nullptr};

// The + 1 is the null row. A comma lost between two rows would silently join them into one
// pattern; the count then falls short and the build stops. Change the number along with the table.
static_assert(std::size(skip_files) == 14 + 1);
static_assert(std::size(skip_file_types) == 5 + 1);
static_assert(std::size(primary_search_strings) == 67 + 1);
static_assert(std::size(secondary_search_strings) == 3 + 1);
static_assert(std::size(ignore_strings) == 1 + 1);

constexpr const char* config_prompt =
    "directory for configuration files (Press \"return\" to put the results in ./config):  ";
}  // namespace

// The order must follow results_format::config_names, or a table would be written under another
// set's name.
const pattern_set_info pattern_sets[pattern_set_count] = {
    {'x', rows(skip_files), "file containing skip-extension (Press \"return\" to create default):  "},
    {'t', rows(skip_file_types), "file containing skip-type (Press \"return\" to create default):  "},
    {'p', rows(primary_search_strings), "file containing primary strings (Press \"return\" to create default):  "},
    {'s', rows(secondary_search_strings), "file containing secondary strings (Press \"return\" to create default):  "},
    {'i', rows(ignore_strings), "file containing ignore strings (Press \"return\" to create default):  "},
};

bool create_file(std::span<const char* const> table, const std::string& path, run_end* end) {
  FILE* out = fopen_no_follow(path, "w");
  bool written = out != nullptr;
  // Once written is false, the && skips fprintf for the remaining rows, and for all of them when
  // out is null.
  for (const char* row : table) written = written && fprintf(out, "%s\n", row) >= 0;
  // Rows may still sit in the stream's buffer, so a full disk may show only here.
  written = written && fflush(out) == 0;
  // A copy cut short would search with fewer patterns without a word.
  if (out && fclose(out) != 0) written = false;
  return written || end_run(end, 1, message("\nCannot create file %s. Terminating...\n", path.c_str()));
}

bool creation_mode(int argc, char** argv, std::string target, run_end* end) {
  // A return of 0 means no directory was named. Otherwise target is not empty, as back() requires:
  // "/tmp/x" becomes "/tmp/x/" and then "/tmp/x/config".
  if (get_valid_directory('c', 1, target, "Enter ", config_prompt) == 0)
    target = "./";
  else if (target.back() != '/')
    target += '/';
  std::string config_dir = target + "config";

  struct stat st;
  if (stat(config_dir.c_str(), &st) == 0) {
    fprintf(stderr,
            "To create default configuration files in %s, all existing configuration files there will be "
            "overwritten.\n",
            config_dir.c_str());
    // Both a no and the end of input return here, before any file is touched.
    if (!ck_restart_create("Proceed?(y/n)y\b", end)) return false;
  }
  // A directory that cannot be made is accepted if it can already be read, written and searched,
  // as when -c is run again.
  if (!shell::make_directory(config_dir) && access(config_dir.c_str(), 7) != 0) return cannot_access(end, config_dir);
  for (int set = 0; set < pattern_set_count; ++set)
    if (!create_file(pattern_sets[set].defaults, config_dir + "/" + results_format::config_names[set], end))
      return false;
  fprintf(stderr, "Configuration files created in %s.\n", config_dir.c_str());
  // "-c dir" gives argc - 1 == 2 and no notice; "-c -x" or a third argument does.
  const bool other_arguments = argc - 1 > 2 || (argc - 1 == 2 && argv[2][0] == '-');
  return end_run(end, 0, other_arguments ? "Other arguments not processed.\n" : "");
}
