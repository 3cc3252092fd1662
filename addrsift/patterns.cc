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
  return {table, N - 1};
}

constexpr const char* skip_files[] = {"\\.o$",           "\\.so$",  "\\.so\\.", "\\.a$",      "\\.ln$",
                                      "\\.make\\.state", "\\.po$",  "\\.mo$",   "\\/\\.del-", "cscope\\.",
                                      "make\\.out",      "\\.acl$", "\\.xpm$",  "\\.msg$",    nullptr};

constexpr const char* skip_file_types[] = {"ELF", "PostScript", "data", "object file", "executable", nullptr};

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

static_assert(std::size(skip_files) == 14 + 1);
static_assert(std::size(skip_file_types) == 5 + 1);
static_assert(std::size(primary_search_strings) == 67 + 1);
static_assert(std::size(secondary_search_strings) == 3 + 1);
static_assert(std::size(ignore_strings) == 1 + 1);

constexpr const char* config_prompt =
    "directory for configuration files (Press \"return\" to put the results in ./config):  ";
}  // namespace

const pattern_set_info pattern_sets[pattern_set_count] = {
    {'x', "skip_xtensions", rows(skip_files), "file containing skip-extension (Press \"return\" to create default):  "},
    {'t', "skip_file_types", rows(skip_file_types),
     "file containing skip-type (Press \"return\" to create default):  "},
    {'p', "primary_strings", rows(primary_search_strings),
     "file containing primary strings (Press \"return\" to create default):  "},
    {'s', "secondary_strings", rows(secondary_search_strings),
     "file containing secondary strings (Press \"return\" to create default):  "},
    {'i', "ignore_strings", rows(ignore_strings),
     "file containing ignore strings (Press \"return\" to create default):  "},
};

int create_file(std::span<const char* const> table, const std::string& path) {
  FILE* out = fopen_no_follow(path, "w");
  if (!out) {
    throw run_end{1, message("\nCannot create file %s. Terminating...\n", path.c_str())};
  }
  bool written = true;
  for (const char* row : table) written = fprintf(out, "%s\n", row) >= 0 && written;
  written = fflush(out) == 0 && written;
  // A copy cut short would search with fewer patterns without a word.
  if (fclose(out) != 0 || !written) throw run_end{1, message("\nCannot create file %s. Terminating...\n", path.c_str())};
  return 0;
}

void creation_mode(int argc, char** argv, std::string target) {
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
    ck_restart_create("Proceed?(y/n)y\b");
  }
  if (!shell::make_directory(config_dir) && access(config_dir.c_str(), 7) != 0) cannot_access(config_dir);
  for (const pattern_set_info& set : pattern_sets) create_file(set.defaults, config_dir + "/" + set.config_name);
  fprintf(stderr, "Configuration files created in %s.\n", config_dir.c_str());
  const bool other_arguments = argc - 1 > 2 || (argc - 1 == 2 && argv[2][0] == '-');
  throw run_end{0, other_arguments ? "Other arguments not processed.\n" : ""};
}
